#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/automation/event_pump.h"

namespace corvane::automation {
class RandomBlock;
}

namespace corvane::transport {

class BatchUdpSocket;

// Where every socket of one user reads its datagrams into: a batch of buffers, each room for the
// largest datagram, allocated once and reused by every read.
class BatchReceiveBuffers {
 public:
  // Room for `datagrams` (1 to kDatagrams) at once: a socket that waits for one answer needs one.
  explicit BatchReceiveBuffers(unsigned datagrams = kDatagrams);
  ~BatchReceiveBuffers();
  BatchReceiveBuffers(const BatchReceiveBuffers&) = delete;
  BatchReceiveBuffers& operator=(const BatchReceiveBuffers&) = delete;

  static constexpr unsigned kDatagrams = 32;

 private:
  friend class BatchUdpSocket;
  unsigned count_;
  std::unique_ptr<char[]> buffers_;
  std::unique_ptr<mmsghdr[]> headers_;
  std::unique_ptr<iovec[]> vectors_;
  std::unique_ptr<sockaddr_storage[]> senders_;
};

// What a socket hands its datagrams to.
class BatchUdpSink {
 public:
  // A datagram from the socket's server (others are dropped before), valid during the call.
  virtual void OnDatagram(BatchUdpSocket& socket, std::string_view datagram) = 0;
  // The server's port refused a datagram sent from the socket (an ICMP port unreachable, which
  // anybody may forge: it names the socket, never a datagram).
  virtual void OnRefused(BatchUdpSocket& socket) = 0;

 protected:
  ~BatchUdpSink() = default;
};

// The UDP socket of the resolvers' queries to one server: bound to a port drawn from the
// cryptographic source and connected to its server, so the kernel drops whatever else comes
// (RFC 5452, 9.2). Datagrams go out in batches (sendmmsg) and come in batches (recvmmsg), served
// by this thread's event pump. Its family is the server's (an IPv4 server, an IPv4 socket: no
// mapped addresses).
class BatchUdpSocket final : public automation::EventSource {
 public:
  // The socket's own queue: room for its queries' answers and a burst of junk besides, so
  // forgeries sent in the server's name do not push an answer out. Charged only for what waits.
  static constexpr int kDefaultReceiveBuffer = 1024 * 1024;

  BatchUdpSocket(BatchUdpSink& sink, BatchReceiveBuffers& buffers,
                 int receive_buffer = kDefaultReceiveBuffer);
  ~BatchUdpSocket() override;
  BatchUdpSocket(const BatchUdpSocket&) = delete;
  BatchUdpSocket& operator=(const BatchUdpSocket&) = delete;

  // Opens a socket bound to a fresh random port (1024-65535) and connected to `server`: 0, or
  // the system error (EADDRINUSE once `bind_attempts` drawn ports were all taken).
  int Open(const sockaddr_storage& server, socklen_t length, automation::RandomBlock& random,
           int bind_attempts);
  // The two halves of Open, for a socket that holds its port before its server is known: bound
  // (unconnected, it hears anybody, and hands nothing on: no server is known), then connected.
  int Bind(int family, automation::RandomBlock& random, int bind_attempts);
  // Connects the bound socket to `server` of its family, or aims a connected one elsewhere.
  int Connect(const sockaddr_storage& server, socklen_t length);
  // The family the socket was bound in (AF_UNSPEC when closed), and whether it is connected.
  int Family() const noexcept { return fd_ >= 0 ? family_ : AF_UNSPEC; }
  bool IsConnected() const noexcept { return server_length_ != 0; }
  // Whether it is connected to `server` already.
  bool ConnectedTo(const sockaddr_storage& server) const noexcept {
    return IsConnected() && FromServer(server);
  }
  // Reads and drops, without a report, every datagram and ICMP notice waiting now: what came
  // before a query is for nobody.
  void Discard() noexcept;
  // Called from OnDatagram: this round of reads ends once the sink returns. What else is queued
  // stays for the next readiness, so a sink that has what it waited for costs no further read
  // that only finds the queue empty.
  void EndReadingRound() noexcept { end_round_ = true; }
  // Stops reading and closes the socket; safe when it is closed.
  void Close() noexcept;
  bool IsOpen() const noexcept { return fd_ >= 0; }
  std::uint16_t LocalPort() const noexcept { return local_port_; }

  // Sends the datagrams in as few system calls as the system allows: how many went out, and 0
  // or the system error that stopped the rest (the first of them did not go out; the system may
  // have dropped it, as a firewall's EPERM does, or refused it, as ECONNREFUSED reports an
  // earlier datagram's refusal instead of sending).
  struct SendOutcome {
    std::size_t sent = 0;
    int error = 0;
  };
  SendOutcome Send(std::span<const std::string_view> datagrams);

  // The owner's number for this object.
  std::uint32_t tag = 0;

  // automation::EventSource
  int PollFd() const override { return fd_; }
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  bool FromServer(const sockaddr_storage& sender) const noexcept;

  BatchUdpSink& sink_;
  BatchReceiveBuffers& batch_;
  automation::EventPump& pump_;
  const int receive_buffer_;
  int fd_ = -1;
  int family_ = AF_UNSPEC;
  std::uint16_t local_port_ = 0;
  bool end_round_ = false;
  sockaddr_storage server_{};
  socklen_t server_length_ = 0;
  // Room for one batch of sends, reused.
  std::vector<mmsghdr> send_headers_;
  std::vector<iovec> send_vectors_;
};

}  // namespace corvane::transport
