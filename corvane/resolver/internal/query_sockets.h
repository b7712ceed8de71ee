#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>

namespace corvane::transport {
class UdpEndpoint;
}

namespace corvane::resolver {

// The sockets a resolver's queries go out from: a fresh one for every query, bound to a port
// drawn from 1024-65535 by the system's cryptographic source and connected to the server, so a
// blind forger must hit a new port as well as a new identifier each time, and the kernel drops
// whatever does not come from the server's address and port (RFC 5452, section 9.2).
//
// Opening, binding and connecting a socket costs about a third of a loopback round trip, so the
// next query's socket is prepared while the current query waits for its answer, when the thread
// has nothing else to do. It is bound and connected then, not left unbound until its query:
// binding at the query would put the bind and the connect back on the round trip, and creation
// must hold a port so that it fails, as it always has, when none can be bound. Between queries a
// connected socket hears nobody but the server; whatever reaches it all the same (the server's
// strays, forgeries in the server's name, and anything at all before the first connect) is
// discarded after connecting and before sending, so nothing that came while the socket was idle
// reaches its query. That costs one empty read when nothing came.
class QuerySockets {
 public:
  // Opens the first socket, bound but not connected (no server is known yet): raises the
  // socket's error when no port can be bound, kAddressInUse once `bind_attempts` drawn ports
  // were all taken.
  explicit QuerySockets(int bind_attempts);
  ~QuerySockets();
  QuerySockets(const QuerySockets&) = delete;
  QuerySockets& operator=(const QuerySockets&) = delete;

  // The socket for a query about to be sent to `server` (an address with its port, already
  // found: nothing is looked up here), connected there and with nothing queued: the prepared one,
  // or one bound now when there is none (a query started while another waits took it, or
  // preparing it failed, which raises here what preparing met). A socket that has never been
  // connected (the one opened at creation) gives way to a freshly drawn port: unconnected, it
  // heard anyone, and a scan may have found it. Raises what binding or connecting raises.
  std::unique_ptr<transport::UdpEndpoint> Take(const sockaddr_storage& server, socklen_t length);
  // Prepares the socket of the next query: bound to a fresh port and connected to where `sent`
  // (the socket of the query just sent) is aimed. Nothing is raised: a failure leaves no socket
  // prepared, and the next Take() meets it again and raises it.
  void PrepareNext(const transport::UdpEndpoint& sent);
  // Takes back a query's socket once its query is over. Its socket stays open, so that a late
  // copy of the answer finds a port that still reads and drops it, until the object serves a
  // later query.
  void Give(std::unique_ptr<transport::UdpEndpoint> used);

  // The port of the prepared socket; 0 when there is none.
  std::int32_t PreparedPort() const noexcept;

 private:
  void BindToFreshPort(transport::UdpEndpoint& endpoint) const;
  // An endpoint object to open a socket in: the last query's, or a new one.
  std::unique_ptr<transport::UdpEndpoint> Reusable();

  int bind_attempts_;
  std::unique_ptr<transport::UdpEndpoint> prepared_;
  // Whether prepared_ has been connected since it was bound.
  bool prepared_connected_ = false;
  // The socket of the last query, open until its object is reused.
  std::unique_ptr<transport::UdpEndpoint> given_back_;
};

}  // namespace corvane::resolver
