#include "corvane/resolver/internal/query_sockets.h"

#include <utility>

#include "corvane/automation/error.h"
#include "corvane/automation/internal/random.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/udp_endpoint.h"

namespace corvane::resolver {

namespace {

// Every port an unprivileged program may bind.
constexpr std::uint32_t kFirstLocalPort = 1024, kLastLocalPort = 65535;

}  // namespace

QuerySockets::QuerySockets(int bind_attempts)
    : bind_attempts_(bind_attempts), prepared_(std::make_unique<transport::UdpEndpoint>()) {
  BindToFreshPort(*prepared_);
}

QuerySockets::~QuerySockets() = default;

void QuerySockets::BindToFreshPort(transport::UdpEndpoint& endpoint) const {
  // The port is never left to the system's choice, which is easier to guess; a taken one is
  // simply drawn again.
  for (int attempt = 1;; ++attempt) {
    const auto port = static_cast<std::int32_t>(
        kFirstLocalPort + automation::SecureUniform(kLastLocalPort - kFirstLocalPort + 1));
    try {
      endpoint.Bind(port);
      return;
    } catch (const Error& e) {
      if (e.number() != errors::socket::kAddressInUse.number || attempt >= bind_attempts_) throw;
    }
  }
}

std::unique_ptr<transport::UdpEndpoint> QuerySockets::Reusable() {
  if (given_back_) return std::move(given_back_);
  return std::make_unique<transport::UdpEndpoint>();
}

std::unique_ptr<transport::UdpEndpoint> QuerySockets::Take(const sockaddr_storage& server,
                                                           socklen_t length) {
  std::unique_ptr<transport::UdpEndpoint> endpoint;
  if (prepared_ && prepared_connected_) {
    endpoint = std::move(prepared_);
  } else {
    endpoint = prepared_ ? std::move(prepared_) : Reusable();
    BindToFreshPort(*endpoint);
  }
  prepared_connected_ = false;
  endpoint->RemoteAddress(server, length);
  // A prepared socket is connected where the last query went; a new server takes it over.
  if (!endpoint->Connected()) endpoint->Connect();
  // Connected, the socket hears the server alone; what it heard before (from anyone before it
  // was connected, from the server before the query, or forged in the server's name) answers no
  // query, and would only crowd the answer in the queue.
  endpoint->DiscardQueued();
  return endpoint;
}

void QuerySockets::PrepareNext(const transport::UdpEndpoint& sent) {
  if (prepared_) return;  // a query that ran inside this one's wait has prepared it
  std::unique_ptr<transport::UdpEndpoint> next = Reusable();
  try {
    BindToFreshPort(*next);
  } catch (const Error&) {
    // Left for the next query, whose Take() binds again and raises what it meets then: this
    // query has been sent, and its answer must still be taken.
    given_back_ = std::move(next);
    return;
  }
  next->AimLike(sent);
  try {
    next->Connect();
    prepared_connected_ = true;
  } catch (const Error&) {
    // The same: unconnected, the socket is bound afresh by Take(), and the query connects it,
    // raising the error then.
    prepared_connected_ = false;
  }
  prepared_ = std::move(next);
}

void QuerySockets::Give(std::unique_ptr<transport::UdpEndpoint> used) {
  // The socket held before (a query that ran inside this one's wait gave it back) closes here.
  given_back_ = std::move(used);
}

std::int32_t QuerySockets::PreparedPort() const noexcept {
  return prepared_ ? prepared_->LocalPort() : 0;
}

}  // namespace corvane::resolver
