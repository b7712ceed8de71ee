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

namespace corvane::resolver {

class BulkRandom;
class BulkUdpSocket;

// Where every socket of one resolver reads its datagrams into: a batch of buffers, each room for
// the largest datagram, allocated once and reused by every read.
class BulkReceiveBatch {
 public:
  BulkReceiveBatch();
  ~BulkReceiveBatch();
  BulkReceiveBatch(const BulkReceiveBatch&) = delete;
  BulkReceiveBatch& operator=(const BulkReceiveBatch&) = delete;

  static constexpr unsigned kDatagrams = 32;

 private:
  friend class BulkUdpSocket;
  std::unique_ptr<char[]> buffers_;
  std::unique_ptr<mmsghdr[]> headers_;
  std::unique_ptr<iovec[]> vectors_;
  std::unique_ptr<sockaddr_storage[]> senders_;
};

// What a socket hands its datagrams to.
class BulkDatagramSink {
 public:
  // A datagram from the socket's server (others are dropped before), valid during the call.
  virtual void OnDatagram(BulkUdpSocket& socket, std::string_view datagram) = 0;
  // The server's port refused a datagram sent from the socket (an ICMP port unreachable).
  virtual void OnRefused(BulkUdpSocket& socket) = 0;

 protected:
  ~BulkDatagramSink() = default;
};

// One UDP socket of a bulk resolver: bound to a port drawn from the cryptographic source and
// connected to its server, so the kernel drops whatever else comes (RFC 5452, 9.2). Queries go
// out in batches (sendmmsg) and answers come in batches (recvmmsg), served by this thread's
// event pump.
class BulkUdpSocket final : public automation::EventSource {
 public:
  BulkUdpSocket(BulkDatagramSink& sink, BulkReceiveBatch& batch);
  ~BulkUdpSocket() override;
  BulkUdpSocket(const BulkUdpSocket&) = delete;
  BulkUdpSocket& operator=(const BulkUdpSocket&) = delete;

  // Opens a socket bound to a fresh random port (1024-65535) and connected to `server`: 0, or
  // the system error (EADDRINUSE once `bind_attempts` drawn ports were all taken).
  int Open(const sockaddr_storage& server, socklen_t length, BulkRandom& random, int bind_attempts);
  // Stops reading and closes the socket; safe when it is closed.
  void Close() noexcept;
  bool IsOpen() const noexcept { return fd_ >= 0; }
  std::uint16_t LocalPort() const noexcept { return local_port_; }

  // Sends the datagrams in as few system calls as the system allows: how many went out, and 0
  // or the system error that stopped the rest.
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

  BulkDatagramSink& sink_;
  BulkReceiveBatch& batch_;
  automation::EventPump& pump_;
  int fd_ = -1;
  std::uint16_t local_port_ = 0;
  sockaddr_storage server_{};
  socklen_t server_length_ = 0;
  // Room for one batch of sends, reused.
  std::vector<mmsghdr> send_headers_;
  std::vector<iovec> send_vectors_;
};

}  // namespace corvane::resolver
