#include "corvane/transport/internal/udp_endpoint.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/socket_errors.h"

namespace corvane::transport {

namespace {

// A UDP datagram carries at most 65,535 bytes including its 8-byte header; one byte more than
// any payload lets a read never truncate silently.
constexpr std::size_t kDatagramBuffer = 65536;
// The socket's own queue: room for thousands of small datagrams, so that a burst of junk ahead of
// an answer does not overflow it. Privileged processes get it whole; others get what the system's
// limit (net.core.rmem_max) allows.
constexpr int kSocketReceiveBuffer = 4 * 1024 * 1024;
// The most datagrams one readiness delivers before the pump serves its other sources.
constexpr int kDatagramsPerReadiness = 64;
// The most reads one DiscardQueued() makes. A full queue holds about 10,000 datagrams (the kernel
// grants twice the 4 MiB asked for and charges even an empty datagram some 830 bytes), so this
// empties any queue; a connected socket's queue refills only from its own peer, so past the
// bound a peer sending faster than we read cannot hold the caller here.
constexpr int kMostDiscardedReads = 16384;

bool QueueEmpty(int error_code) noexcept {
  return error_code == EAGAIN || error_code == EWOULDBLOCK;
}

}  // namespace

int UdpEndpoint::Open(int family) {
  if (const int error_code = OpenSocket(family, SOCK_DGRAM); error_code != 0) return error_code;
  if (family == AF_INET6) {
    // One socket for both families: IPv4 peers appear as ::ffff:a.b.c.d.
    const int off = 0;
    ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  return 0;
}

int UdpEndpoint::OpenAndBind(int family, const sockaddr* local, socklen_t local_len) {
  if (const int error_code = Open(family); error_code != 0) return error_code;
  if (::bind(fd_, local, local_len) == 0) return 0;
  const int error_code = errno;
  CloseSocket();
  return error_code;
}

void UdpEndpoint::EnsureOpen() {
  if (fd_ >= 0) return;
  int error_code = Open(AF_INET6);
  if (error_code == EAFNOSUPPORT) error_code = Open(AF_INET);
  if (error_code != 0) socket_errors::RaiseErrno(error_code);
  state_ = state::kOpen;
  connected_ = false;
  local_port_ = 0;
}

void UdpEndpoint::Bind(std::int32_t local_port) {
  CheckPort(local_port);
  Close();

  sockaddr_in6 any6{};
  any6.sin6_family = AF_INET6;
  any6.sin6_addr = in6addr_any;
  any6.sin6_port = htons(static_cast<std::uint16_t>(local_port));
  sockaddr_in any4{};
  any4.sin_family = AF_INET;
  any4.sin_addr.s_addr = htonl(INADDR_ANY);
  any4.sin_port = any6.sin6_port;

  // Dual-stack first; a machine without IPv6 refuses the socket or the address, and IPv4 alone
  // serves.
  int error_code = OpenAndBind(AF_INET6, reinterpret_cast<const sockaddr*>(&any6), sizeof any6);
  if (error_code == EAFNOSUPPORT || error_code == EADDRNOTAVAIL || error_code == EPROTONOSUPPORT) {
    error_code = OpenAndBind(AF_INET, reinterpret_cast<const sockaddr*>(&any4), sizeof any4);
  }
  if (error_code != 0) socket_errors::RaiseErrno(error_code);
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &kSocketReceiveBuffer,
                   sizeof kSocketReceiveBuffer) != 0) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kSocketReceiveBuffer, sizeof kSocketReceiveBuffer);
  }

  connected_ = false;
  local_port_ = local_port;
  if (local_port == 0) LearnLocalPort();
  state_ = state::kOpen;
}

void UdpEndpoint::LearnLocalPort() {
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
    local_port_ = AddressPort(local);
  }
}

void UdpEndpoint::RemoteHost(std::string host) {
  if (host != remote_host_) resolved_ = false;
  remote_host_ = std::move(host);
}

void UdpEndpoint::RemotePort(std::int32_t port) {
  if (port != remote_port_) resolved_ = false;
  remote_port_ = port;
}

void UdpEndpoint::AimLike(const UdpEndpoint& other) {
  remote_host_ = other.remote_host_;
  remote_port_ = other.remote_port_;
  remote_ = other.remote_;
  remote_length_ = other.remote_length_;
  resolved_ = other.resolved_;
}

void UdpEndpoint::RemoteAddress(const sockaddr_storage& address, socklen_t length) {
  remote_host_.clear();
  remote_port_ = AddressPort(address);
  remote_ = address;
  remote_length_ = length;
  resolved_ = true;
}

void UdpEndpoint::ResolveRemote() {
  if (resolved_) return;
  CheckPort(remote_port_);
  if (ParseHost(remote_host_, remote_port_, SOCK_DGRAM, remote_, remote_length_) !=
      HostForm::kAddress) {
    errors::Raise(errors::socket::kHostNotFound);
  }
  resolved_ = true;
}

socklen_t UdpEndpoint::Destination(sockaddr_storage& dest) const {
  dest = remote_;
  if (family_ == AF_INET6 && dest.ss_family == AF_INET) {
    const sockaddr_in6 mapped = MapToIPv6(reinterpret_cast<const sockaddr_in&>(remote_));
    std::memcpy(&dest, &mapped, sizeof mapped);
    return sizeof mapped;
  }
  if (family_ == AF_INET && dest.ss_family != AF_INET) {
    errors::Raise(errors::socket::kAddressFamilyNotSupported);
  }
  return remote_length_;
}

bool UdpEndpoint::Connected() const noexcept {
  return fd_ >= 0 && connected_ && resolved_ && connected_key_ == KeyOf(remote_);
}

void UdpEndpoint::Connect() {
  ResolveRemote();
  EnsureOpen();
  sockaddr_storage dest{};
  const socklen_t dest_len = Destination(dest);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&dest), dest_len) != 0) {
    socket_errors::RaiseErrno(errno);
  }
  connected_ = true;
  peer_refused_ = false;
  connected_key_ = KeyOf(dest);
  remote_key_ = connected_key_;
  if (local_port_ == 0) LearnLocalPort();
}

std::size_t UdpEndpoint::DiscardQueued() {
  datagram_ready_ = false;
  peer_refused_ = false;
  if (fd_ < 0) return 0;
  std::size_t dropped = 0;
  char byte = 0;
  for (int read = 0; read < kMostDiscardedReads; ++read) {
    // One byte of room: a datagram read short is still taken from the queue whole.
    if (::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0) {
      ++dropped;
    } else if (QueueEmpty(errno)) {
      break;
    }
    // Otherwise an interrupted read, or an ICMP notice that this read has cleared: read on.
  }
  return dropped;
}

void UdpEndpoint::SendData(const Value& data) {
  const TextRef text = data.ToTextRef();
  Send(*text);
}

void UdpEndpoint::Send(std::string_view bytes) {
  ResolveRemote();
  EnsureOpen();
  if (connected_ && !Connected()) Connect();  // aimed elsewhere since: the peer must follow
  ssize_t sent;
  if (connected_) {
    sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A connected socket hands a pending ICMP notice about an earlier datagram to the next send
    // instead of sending; the notice is gone now, and this datagram has yet to go.
    if (sent < 0 && errno == ECONNREFUSED) {
      sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
  } else {
    sockaddr_storage dest{};
    const socklen_t dest_len = Destination(dest);
    sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&dest), dest_len);
    if (sent >= 0) remote_key_ = KeyOf(dest);
  }
  if (sent < 0) socket_errors::RaiseErrno(errno);
  if (local_port_ == 0) LearnLocalPort();
}

std::string UdpEndpoint::GetData() {
  if (!datagram_ready_) return {};
  datagram_ready_ = false;
  return std::string(receive_buffer_.data(), datagram_size_);
}

std::string_view UdpEndpoint::PeekData() const noexcept {
  if (!datagram_ready_) return {};
  return std::string_view(receive_buffer_.data(), datagram_size_);
}

const std::string& UdpEndpoint::RemoteHostIP() const {
  if (!sender_address_formed_) {
    sender_address_ = sender_.ss_family == AF_UNSPEC ? std::string() : AddressText(sender_);
    sender_address_formed_ = true;
  }
  return sender_address_;
}

std::int32_t UdpEndpoint::SenderPort() const noexcept { return AddressPort(sender_); }

void UdpEndpoint::Close() {
  CloseSocket();
  connected_ = false;
  peer_refused_ = false;
  state_ = state::kClosed;
}

short UdpEndpoint::PollEvents() const { return fd_ >= 0 && state_ == state::kOpen ? POLLIN : 0; }

void UdpEndpoint::OnReady(short) {
  if (fd_ >= 0 && state_ == state::kOpen) ReceiveDatagram();
}

void UdpEndpoint::ReceiveDatagram() {
  if (receive_buffer_.size() != kDatagramBuffer) receive_buffer_.assign(kDatagramBuffer, '\0');
  end_round_ = false;
  for (int i = 0; i < kDatagramsPerReadiness; ++i) {
    sockaddr_storage from{};
    socklen_t from_len = sizeof from;
    ssize_t n;
    do {
      n = ::recvfrom(fd_, receive_buffer_.data(), receive_buffer_.size(), 0,
                     reinterpret_cast<sockaddr*>(&from), &from_len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      if (QueueEmpty(errno)) return;
      // An ICMP notice about an earlier datagram (port unreachable, ...), which this read has
      // cleared: the datagrams queued behind it are still to be read.
      if (errno == ECONNREFUSED) peer_refused_ = true;
      continue;
    }
    datagram_size_ = static_cast<std::size_t>(n);
    datagram_ready_ = true;
    sender_ = from;
    sender_key_ = KeyOf(from);
    sender_address_formed_ = false;
    // The handler may close, reopen or destroy the endpoint: then the next read is not ours. A
    // datagram it did not take is replaced by the next one read.
    if (!RaiseDataArrival(datagram_size_) || end_round_) return;
  }
}

}  // namespace corvane::transport
