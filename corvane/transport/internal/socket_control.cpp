#include "corvane/transport/internal/socket_control.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "corvane/transport/internal/socket_errors.h"

namespace corvane::transport {

namespace {

// A UDP datagram carries at most 65,535 bytes including its 8-byte header; one byte more than
// any payload lets a read never truncate silently.
constexpr std::size_t kDatagramBuffer = 65536;
// One read from a stream.
constexpr std::size_t kStreamChunk = 64 * 1024;
// The most one delivery reads from a stream before letting the other sources run; whatever is
// left keeps the socket readable and is read by the next pump.
constexpr std::size_t kStreamReadPerDelivery = 16 * kStreamChunk;
// The write queue drops its written front once that front is this large and half the queue.
constexpr std::size_t kCompactThreshold = 64 * 1024;

constexpr std::int32_t kMaxPort = 65535;

// ::ffff:a.b.c.d for an IPv4 address, so a dual-stack socket can reach it.
sockaddr_in6 MapToIPv6(const sockaddr_in& v4) {
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = v4.sin_port;
  v6.sin6_addr.s6_addr[10] = 0xff;
  v6.sin6_addr.s6_addr[11] = 0xff;
  std::memcpy(&v6.sin6_addr.s6_addr[12], &v4.sin_addr, sizeof v4.sin_addr);
  return v6;
}

std::int32_t ClampToInt32(std::size_t n) {
  return static_cast<std::int32_t>(
      std::min<std::size_t>(n, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

SocketControl::SocketControl()
    : pump_(&automation::EventPump::ThisThread()), alive_(std::make_shared<bool>(true)) {
  pump_->Add(this);
}

SocketControl::~SocketControl() {
  *alive_ = false;
  pump_->Remove(this);
  CloseSocket();
}

void SocketControl::Protocol(int protocol) {
  if (protocol != kTcp && protocol != kUdp) socket_errors::Raise(socket_errors::kInvalidArgument);
  if (protocol == protocol_) return;
  Close();
  received_.clear();
  datagram_.clear();
  datagram_ready_ = false;
  protocol_ = protocol;
}

void SocketControl::CheckPort(std::int32_t port) const {
  if (port < 0 || port > kMaxPort) socket_errors::Raise(socket_errors::kInvalidArgument);
}

int SocketControl::OpenSocket(int family) {
  CloseSocket();
  const int type = (protocol_ == kUdp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
  const int fd = ::socket(family, type, 0);
  if (fd < 0) return errno;
  if (family == AF_INET6 && protocol_ == kUdp) {
    // One socket for both families: IPv4 peers appear as ::ffff:a.b.c.d.
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (protocol_ == kTcp) {
    // Scripted exchanges send small pieces and wait for the answer; Nagle's delay only hurts.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  fd_ = fd;
  family_ = family;
  ++generation_;
  return 0;
}

void SocketControl::CloseSocket() {
  if (fd_ >= 0) {
    ::close(fd_);
    ++generation_;
  }
  fd_ = -1;
  family_ = AF_UNSPEC;
  pending_write_.clear();
  pending_sent_ = 0;
}

int SocketControl::OpenAndBind(int family, const sockaddr* local, socklen_t local_len) {
  if (const int error_code = OpenSocket(family); error_code != 0) return error_code;
  if (::bind(fd_, local, local_len) == 0) return 0;
  const int error_code = errno;
  CloseSocket();
  return error_code;
}

void SocketControl::Bind(std::int32_t local_port) {
  if (protocol_ != kUdp) socket_errors::Raise(socket_errors::kWrongProtocolOrState);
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

  sockaddr_storage local{};
  socklen_t len = sizeof local;
  local_port_ = ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) == 0
                    ? AddressPort(local)
                    : local_port;
  state_ = state::kOpen;
}

bool SocketControl::ResolveHost(std::string_view host, std::int32_t port, int socktype,
                                sockaddr_storage& out, socklen_t& out_len) {
  if (host.empty() || host.find('\0') != std::string_view::npos) return false;
  if (port < 0 || port > kMaxPort) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socktype;
  addrinfo* list = nullptr;
  const std::string name(host);
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
  // IPv4 first: a name such as "localhost" often lists ::1 first while its servers listen on
  // 127.0.0.1 only.
  const addrinfo* chosen = nullptr;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
    if (a->ai_family == AF_INET6 && chosen == nullptr) chosen = a;
  }
  if (chosen != nullptr) {
    out = sockaddr_storage{};
    std::memcpy(&out, chosen->ai_addr, chosen->ai_addrlen);
    out_len = chosen->ai_addrlen;
    const auto net_port = htons(static_cast<std::uint16_t>(port));
    if (out.ss_family == AF_INET) {
      reinterpret_cast<sockaddr_in*>(&out)->sin_port = net_port;
    } else {
      reinterpret_cast<sockaddr_in6*>(&out)->sin6_port = net_port;
    }
  }
  ::freeaddrinfo(list);
  return chosen != nullptr;
}

void SocketControl::ResolveRemote(std::int32_t port, int socktype, sockaddr_storage& out,
                                  socklen_t& out_len) const {
  CheckPort(port);
  if (!ResolveHost(remote_host_, port, socktype, out, out_len)) {
    socket_errors::Raise(socket_errors::kHostNotFound);
  }
}

std::string SocketControl::AddressText(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
  }
  return text;
}

std::int32_t SocketControl::AddressPort(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  }
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  }
  return 0;
}

void SocketControl::SendData(const Value& data) {
  const TextRef text = data.ToTextRef();
  if (protocol_ == kUdp) {
    sockaddr_storage dest{};
    socklen_t dest_len = 0;
    ResolveRemote(remote_port_, SOCK_DGRAM, dest, dest_len);
    if (fd_ < 0) {
      // An unbound endpoint: the system picks the local port at the first send.
      int error_code = OpenSocket(AF_INET6);
      if (error_code == EAFNOSUPPORT) error_code = OpenSocket(AF_INET);
      if (error_code != 0) socket_errors::RaiseErrno(error_code);
      state_ = state::kOpen;
      local_port_ = 0;
    }
    if (family_ == AF_INET6 && dest.ss_family == AF_INET) {
      const sockaddr_in6 mapped = MapToIPv6(reinterpret_cast<const sockaddr_in&>(dest));
      std::memcpy(&dest, &mapped, sizeof mapped);
      dest_len = sizeof mapped;
    } else if (family_ == AF_INET && dest.ss_family != AF_INET) {
      socket_errors::Raise(socket_errors::kAddressFamilyNotSupported);
    }
    const ssize_t sent = ::sendto(fd_, text->data(), text->size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&dest), dest_len);
    if (sent < 0) socket_errors::RaiseErrno(errno);
    if (local_port_ == 0) {
      sockaddr_storage local{};
      socklen_t len = sizeof local;
      if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
        local_port_ = AddressPort(local);
      }
    }
    return;
  }

  if (state_ != state::kConnected) socket_errors::Raise(socket_errors::kWrongProtocolOrState);
  if (text->empty()) return;
  if (pending_write_.size() > pending_sent_) {
    // Earlier bytes still wait: keep the order.
    pending_write_.append(*text);
    return;
  }
  pending_write_.clear();
  pending_sent_ = 0;
  std::size_t offset = 0;
  while (offset < text->size()) {
    const ssize_t n = ::send(fd_, text->data() + offset, text->size() - offset, MSG_NOSIGNAL);
    if (n > 0) {
      offset += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    socket_errors::RaiseErrno(n < 0 ? errno : EPIPE);
  }
  // The pump writes the rest when the socket drains (PollEvents asks for POLLOUT meanwhile).
  if (offset < text->size()) pending_write_.assign(*text, offset);
}

void SocketControl::Connect(std::string host, std::int32_t port) {
  if (protocol_ != kTcp) socket_errors::Raise(socket_errors::kWrongProtocolOrState);
  CheckPort(port);
  remote_host_ = std::move(host);
  remote_port_ = port;
  sockaddr_storage dest{};
  socklen_t dest_len = 0;
  ResolveRemote(port, SOCK_STREAM, dest, dest_len);

  // A new connection starts clean, whatever the control did before.
  Close();
  received_.clear();
  if (const int error_code = OpenSocket(dest.ss_family); error_code != 0) {
    socket_errors::RaiseErrno(error_code);
  }
  state_ = state::kConnecting;
  const int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&dest), dest_len);
  // An interrupted connect goes on in the background, exactly as EINPROGRESS.
  if (rc < 0 && errno != EINPROGRESS && errno != EINTR) {
    // Failed at once (no route, say): the state says so; the caller tests it like any failure.
    state_ = state::kError;
  }
  // Even a connect that completed at once is confirmed by the pump, so 7 always appears inside
  // a PumpEvents().
}

void SocketControl::Close() {
  CloseSocket();
  state_ = state::kClosed;
}

std::string SocketControl::GetData() {
  if (protocol_ == kUdp) {
    if (!datagram_ready_) return {};
    datagram_ready_ = false;
    std::string out = std::move(datagram_);
    datagram_.clear();
    return out;
  }
  std::string out = std::move(received_);
  received_.clear();
  return out;
}

int SocketControl::PollFd() const { return fd_; }

short SocketControl::PollEvents() const {
  if (fd_ < 0) return 0;
  const bool writes_wait = pending_write_.size() > pending_sent_;
  switch (state_) {
    case state::kOpen:
      return POLLIN;
    case state::kConnecting:
      return POLLOUT;
    case state::kConnected:
      return static_cast<short>(POLLIN | (writes_wait ? POLLOUT : 0));
    case state::kClosing:
      // The peer has finished sending; what we still owe it may go out.
      return writes_wait ? POLLOUT : 0;
    default:
      return 0;
  }
}

void SocketControl::OnReady(short revents) {
  if (fd_ < 0) return;
  if (protocol_ == kUdp) {
    if (state_ == state::kOpen) ReceiveDatagram();
    return;
  }
  if (state_ == state::kConnecting) {
    FinishConnect();
    return;
  }
  const std::uint64_t generation = generation_;
  if (state_ == state::kConnected && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    const std::shared_ptr<bool> alive = alive_;
    ReceiveStream();
    if (!*alive || generation != generation_) return;
  }
  if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0 && pending_write_.size() > pending_sent_) {
    FlushWrites();
  }
}

void SocketControl::FinishConnect() {
  // The readiness may be stale: a handler that ran earlier in the same pump can have closed the
  // old socket and started this attempt on a new one with the same descriptor number. Only the
  // socket itself says whether the attempt has ended.
  pollfd now{fd_, POLLOUT, 0};
  if (::poll(&now, 1, 0) <= 0) return;  // still under way
  int error_code = 0;
  socklen_t len = sizeof error_code;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error_code, &len) != 0) error_code = errno;
  if (error_code == 0) {
    // Confirm with the peer's address: a refused attempt must never look connected.
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) {
      error_code = errno == ENOTCONN ? ECONNREFUSED : errno;
    }
  }
  if (error_code == EINPROGRESS || error_code == EALREADY) return;  // still under way
  state_ = error_code == 0 ? state::kConnected : state::kError;
}

void SocketControl::ReceiveStream() {
  std::size_t read_now = 0;
  bool peer_closed = false;
  bool reset = false;
  while (read_now < kStreamReadPerDelivery) {
    const std::size_t old_size = received_.size();
    received_.resize(old_size + kStreamChunk);
    const ssize_t n = ::recv(fd_, received_.data() + old_size, kStreamChunk, 0);
    received_.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) {
      // Read on until the socket says "nothing more now" (EAGAIN) or the peer has closed.
      read_now += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) {
      peer_closed = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    reset = true;
    break;
  }
  // What the peer sent before it left is announced while the state is still 7.
  if (read_now > 0 && !RaiseDataArrival(received_.size())) return;
  if (peer_closed) {
    state_ = state::kClosing;
  } else if (reset) {
    state_ = state::kError;
    pending_write_.clear();
    pending_sent_ = 0;
  }
}

void SocketControl::FlushWrites() {
  while (pending_sent_ < pending_write_.size()) {
    const ssize_t n = ::send(fd_, pending_write_.data() + pending_sent_,
                             pending_write_.size() - pending_sent_, MSG_NOSIGNAL);
    if (n > 0) {
      pending_sent_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The peer is gone; nobody will take the rest. Data already received stays readable.
    pending_write_.clear();
    pending_sent_ = 0;
    if (state_ == state::kConnected) state_ = state::kError;
    return;
  }
  if (pending_sent_ == pending_write_.size()) {
    pending_write_.clear();
    pending_sent_ = 0;
  } else if (pending_sent_ >= kCompactThreshold && pending_sent_ * 2 >= pending_write_.size()) {
    // Dropping the written front only when it is most of the queue keeps flushing linear.
    pending_write_.erase(0, pending_sent_);
    pending_sent_ = 0;
  }
}

void SocketControl::ReceiveDatagram() {
  if (receive_buffer_.size() != kDatagramBuffer) receive_buffer_.assign(kDatagramBuffer, '\0');
  std::string& buffer = receive_buffer_;
  sockaddr_storage from{};
  socklen_t from_len = sizeof from;
  ssize_t n;
  do {
    n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                   &from_len);
  } while (n < 0 && errno == EINTR);
  // Nothing there after all, or a reported error (an ICMP notice) that the read has now cleared.
  if (n < 0) return;
  datagram_.assign(buffer.data(), static_cast<std::size_t>(n));
  datagram_ready_ = true;
  sender_address_ = AddressText(from);
  sender_port_ = AddressPort(from);
  RaiseDataArrival(datagram_.size());
}

bool SocketControl::RaiseDataArrival(std::size_t bytes_total) {
  if (!on_data_arrival_) return true;
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  // A copy: the handler may replace the handler or destroy this control while it runs.
  const DataArrival handler = on_data_arrival_;
  handler(ClampToInt32(bytes_total));
  return *alive && generation == generation_;
}

}  // namespace corvane::transport
