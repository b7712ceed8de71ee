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

  sockaddr_storage local{};
  socklen_t len = sizeof local;
  local_port_ = ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) == 0
                    ? AddressPort(local)
                    : local_port;
  state_ = state::kOpen;
}

void UdpEndpoint::RemoteHost(std::string host) {
  if (host != remote_host_) resolved_ = false;
  remote_host_ = std::move(host);
}

void UdpEndpoint::RemotePort(std::int32_t port) {
  if (port != remote_port_) resolved_ = false;
  remote_port_ = port;
}

void UdpEndpoint::SendData(const Value& data) {
  const TextRef text = data.ToTextRef();
  if (!resolved_) {
    Resolve(remote_host_, remote_port_, SOCK_DGRAM, remote_, remote_length_);
    resolved_ = true;
  }
  if (fd_ < 0) {
    // An unbound endpoint: the system picks the local port at the first send.
    int error_code = Open(AF_INET6);
    if (error_code == EAFNOSUPPORT) error_code = Open(AF_INET);
    if (error_code != 0) socket_errors::RaiseErrno(error_code);
    state_ = state::kOpen;
    local_port_ = 0;
  }
  sockaddr_storage dest = remote_;
  socklen_t dest_len = remote_length_;
  if (family_ == AF_INET6 && dest.ss_family == AF_INET) {
    const sockaddr_in6 mapped = MapToIPv6(reinterpret_cast<const sockaddr_in&>(dest));
    std::memcpy(&dest, &mapped, sizeof mapped);
    dest_len = sizeof mapped;
  } else if (family_ == AF_INET && dest.ss_family != AF_INET) {
    errors::Raise(errors::socket::kAddressFamilyNotSupported);
  }
  const ssize_t sent = ::sendto(fd_, text->data(), text->size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&dest), dest_len);
  if (sent < 0) socket_errors::RaiseErrno(errno);
  remote_key_ = KeyOf(dest);
  if (local_port_ == 0) {
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
      local_port_ = AddressPort(local);
    }
  }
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
    // Nothing more for now, or a reported error (an ICMP notice) that the read has now cleared.
    if (n < 0) return;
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
