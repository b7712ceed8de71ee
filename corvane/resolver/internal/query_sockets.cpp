#include "corvane/resolver/internal/query_sockets.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "corvane/transport/internal/socket_errors.h"

namespace corvane::resolver {

namespace {

// A query socket's own queue: room for thousands of small datagrams, so that a burst of junk
// ahead of an answer does not overflow it. Privileged processes get it whole; others get what
// the system's limit (net.core.rmem_max) allows.
constexpr int kQueryReceiveBuffer = 4 * 1024 * 1024;

}  // namespace

QuerySockets::Socket::Socket(transport::BatchReceiveBuffers& buffers)
    : io(*this, buffers, kQueryReceiveBuffer) {}

void QuerySockets::Socket::OnDatagram(transport::BatchUdpSocket&, std::string_view datagram) {
  if (on_datagram && !on_datagram(datagram)) io.EndReadingRound();
}

void QuerySockets::Socket::OnRefused(transport::BatchUdpSocket&) { refused = true; }

QuerySockets::QuerySockets(int bind_attempts)
    : bind_attempts_(bind_attempts), prepared_(std::make_unique<Socket>(buffers_)) {
  int error = prepared_->io.Bind(AF_INET, random_, bind_attempts_);
  if (error == EAFNOSUPPORT) error = prepared_->io.Bind(AF_INET6, random_, bind_attempts_);
  if (error != 0) transport::socket_errors::RaiseErrno(error);
}

QuerySockets::~QuerySockets() = default;

std::unique_ptr<QuerySockets::Socket> QuerySockets::Reusable() {
  if (given_back_) return std::move(given_back_);
  return std::make_unique<Socket>(buffers_);
}

int QuerySockets::OpenFresh(Socket& socket, const sockaddr_storage& server, socklen_t length) {
  return socket.io.Open(server, length, random_, bind_attempts_);
}

std::unique_ptr<QuerySockets::Socket> QuerySockets::Take(const sockaddr_storage& server,
                                                         socklen_t length) {
  std::unique_ptr<Socket> socket;
  int error = 0;
  if (prepared_ && prepared_->io.IsConnected() && prepared_->io.Family() == server.ss_family) {
    // Prepared for the last query's server: a new server takes it over.
    socket = std::move(prepared_);
    if (!socket->io.ConnectedTo(server)) error = socket->io.Connect(server, length);
  } else {
    // The socket held since creation never carries a query: unconnected, it heard anybody, and
    // a scan finds a port held that long. Nor does the last query's socket: the ports both hold
    // stay held while this one is drawn, so a query never goes out from a port shown before.
    if (prepared_) given_back_ = std::move(prepared_);
    socket = std::make_unique<Socket>(buffers_);
    error = OpenFresh(*socket, server, length);
  }
  if (error != 0) {
    given_back_ = std::move(socket);
    transport::socket_errors::RaiseErrno(error);
  }
  // Connected, the socket hears the server alone; what it heard before (from anyone before it
  // was connected, from the server before the query, or forged in the server's name) answers no
  // query, and would only crowd the answer in the queue.
  socket->io.Discard();
  socket->refused = false;
  return socket;
}

void QuerySockets::PrepareNext(const sockaddr_storage& server, socklen_t length) {
  // An object that asks once needs no second socket; one that asks again has it prepared from
  // then on.
  if (!std::exchange(asked_, true)) return;
  if (prepared_) return;  // a query that ran inside this one's wait has prepared it
  std::unique_ptr<Socket> next = Reusable();
  if (OpenFresh(*next, server, length) != 0) {
    // Left for the next query, whose Take() binds again and raises what it meets then: this
    // query has been sent, and its answer must still be taken.
    given_back_ = std::move(next);
    return;
  }
  prepared_ = std::move(next);
}

void QuerySockets::Give(std::unique_ptr<Socket> used) {
  used->on_datagram = nullptr;
  // The socket held before (a query that ran inside this one's wait gave it back) closes here.
  given_back_ = std::move(used);
}

std::int32_t QuerySockets::PreparedPort() const noexcept {
  return prepared_ ? prepared_->io.LocalPort() : 0;
}

}  // namespace corvane::resolver
