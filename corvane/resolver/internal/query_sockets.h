#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "corvane/automation/internal/random_block.h"
#include "corvane/transport/internal/batch_udp_socket.h"

namespace corvane::resolver {

// The sockets a one-at-a-time resolver's queries go out from: the transport's query socket with
// one query each (a fresh port per query), bound to a port drawn from 1024-65535 by the system's
// cryptographic source and connected to the server, so a blind forger must hit a new port as
// well as a new identifier each time, and the kernel drops whatever does not come from the
// server's address and port (RFC 5452, section 9.2). A socket is of its server's family.
//
// Opening, binding and connecting a socket costs about a third of a loopback round trip, so once
// an object asks a second time, the next query's socket is prepared while the current query
// waits for its answer, when the thread has nothing else to do; an object that asks once opens
// no socket beyond the one it holds from its creation and its query's. The prepared socket is bound
// and connected then, not left unbound until its query: binding at the query would put the bind and
// the connect back on the round trip, and creation must hold a port so that it fails, as it always
// has, when none can be bound. Between queries a connected socket hears nobody but the server;
// whatever reaches it all the same (the server's strays, forgeries in the server's name, and
// anything at all before the first connect) is discarded after connecting and before sending, so
// nothing that came while the socket was idle reaches its query. That costs one empty read when
// nothing came.
class QuerySockets {
 public:
  // One query's socket, and where its datagrams go while its query waits.
  class Socket final : private transport::BatchUdpSink {
   public:
    explicit Socket(transport::BatchReceiveBuffers& buffers);
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    transport::BatchUdpSocket io;
    // Takes each datagram from the server while the query waits (none: dropped); false once
    // the query has what it waited for, which ends the round of reads.
    std::function<bool(std::string_view)> on_datagram;
    // Whether the server's port refused what the socket sent since it was taken.
    bool refused = false;

   private:
    void OnDatagram(transport::BatchUdpSocket& socket, std::string_view datagram) override;
    void OnRefused(transport::BatchUdpSocket& socket) override;
  };

  // Binds the first socket, unconnected (no server is known yet), in IPv4 (IPv6 where the
  // system has no IPv4): raises the socket's error when no port can be bound, kAddressInUse once
  // `bind_attempts` drawn ports were all taken.
  explicit QuerySockets(int bind_attempts);
  ~QuerySockets();
  QuerySockets(const QuerySockets&) = delete;
  QuerySockets& operator=(const QuerySockets&) = delete;

  // The socket for a query about to be sent to `server` (an address with its port, already
  // found: nothing is looked up here), connected there and with nothing queued: the prepared one,
  // or one bound now when there is none (a query started while another waits took it, or
  // preparing it failed, which raises here what preparing met, or it is of another family). The
  // socket held since creation, never connected, serves no query: unconnected, it heard anyone,
  // and a scan may have found it; it gives way to a freshly drawn port. Raises what binding or
  // connecting raises.
  std::unique_ptr<Socket> Take(const sockaddr_storage& server, socklen_t length);
  // Prepares the socket of the next query, bound to a fresh port and connected to `server`
  // (where the query just sent went), unless this object has sent only that one. Nothing is
  // raised: a failure leaves no socket prepared, and the next Take() meets it again and raises
  // it.
  void PrepareNext(const sockaddr_storage& server, socklen_t length);
  // Takes back a query's socket once its query is over. Its socket stays open, so that a late
  // copy of the answer finds a port that still reads and drops it, until the object serves a
  // later query.
  void Give(std::unique_ptr<Socket> used);

  // The port of the prepared socket; 0 when there is none.
  std::int32_t PreparedPort() const noexcept;

 private:
  // A socket object to open a socket in: the last query's, or a new one.
  std::unique_ptr<Socket> Reusable();
  // Opens `socket` afresh, bound to a drawn port and connected to `server`: 0 or the error.
  int OpenFresh(Socket& socket, const sockaddr_storage& server, socklen_t length);

  int bind_attempts_;
  automation::RandomBlock random_;
  // One datagram at a time: a query waits for one answer.
  transport::BatchReceiveBuffers buffers_{1};
  std::unique_ptr<Socket> prepared_;
  // Whether a query has been sent: the first prepares no socket after it.
  bool asked_ = false;
  // The socket of the last query, open until its object is reused.
  std::unique_ptr<Socket> given_back_;
};

}  // namespace corvane::resolver
