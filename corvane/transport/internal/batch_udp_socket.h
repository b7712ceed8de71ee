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
  BatchReceiveBuffers();
  ~BatchReceiveBuffers();
  BatchReceiveBuffers(const BatchReceiveBuffers&) = delete;
  BatchReceiveBuffers& operator=(const BatchReceiveBuffers&) = delete;

  static constexpr unsigned kDatagrams = 32;

 private:
  friend class BatchUdpSocket;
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

// The UDP socket for many queries to one server: bound to a port drawn from the cryptographic
// source and connected to its server, so the kernel drops whatever else comes (RFC 5452, 9.2).
// Datagrams go out in batches (sendmmsg) and come in batches (recvmmsg), served by this thread's
// event pump. Its family is the server's (an IPv4 server, an IPv4 socket: no mapped addresses).
class BatchUdpSocket final : public automation::EventSource {
 public:
  BatchUdpSocket(BatchUdpSink& sink, BatchReceiveBuffers& buffers);
  ~BatchUdpSocket() override;
  BatchUdpSocket(const BatchUdpSocket&) = delete;
  BatchUdpSocket& operator=(const BatchUdpSocket&) = delete;

  // Opens a socket bound to a fresh random port (1024-65535) and connected to `server`: 0, or
  // the system error (EADDRINUSE once `bind_attempts` drawn ports were all taken).
  int Open(const sockaddr_storage& server, socklen_t length, automation::RandomBlock& random,
           int bind_attempts);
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
  int fd_ = -1;
  std::uint16_t local_port_ = 0;
  sockaddr_storage server_{};
  socklen_t server_length_ = 0;
  // Room for one batch of sends, reused.
  std::vector<mmsghdr> send_headers_;
  std::vector<iovec> send_vectors_;
};

}  // namespace corvane::transport
