#include "corvane/transport/internal/tcp_stream.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "corvane/automation/internal/clock.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/socket_errors.h"

namespace corvane::transport {

namespace {

// One read of input that is dropped, and the least room a read into a text is given.
constexpr std::size_t kStreamChunk = 64 * 1024;
// The most one delivery reads from a stream before letting the other sources run; whatever is
// left keeps the socket readable and is read by the next pump.
constexpr std::size_t kStreamReadPerDelivery = TcpStream::kDefaultReadPerDelivery;

// Bytes the kernel holds for reading now (0 when it cannot say).
std::size_t QueuedForReading(int fd) noexcept {
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}
// The write queue drops its written front once that front is this large and half the queue.
constexpr std::size_t kCompactThreshold = 64 * 1024;
// While a close waits for the peer's acknowledgement, which raises no readiness of its own, it
// looks again this often.
constexpr auto kAcknowledgementCheck = std::chrono::milliseconds(1);

}  // namespace

TcpStream::TcpStream() {
  lookup_.OnSettled([this] { LookupSettled(); });
}

void TcpStream::Connect(std::string host, std::int32_t port) {
  CheckPort(port);
  // A new connection starts clean, whatever the stream did before.
  Close();
  received_.Clear();
  remote_host_ = std::move(host);
  remote_port_ = port;
  lookup_.Start(remote_host_, port, SOCK_STREAM);
  switch (lookup_.State()) {
    case LookupState::kResolved:
      if (const int error_code = StartConnecting(lookup_.Address(), lookup_.AddressLength());
          error_code != 0) {
        socket_errors::RaiseErrno(error_code);
      }
      return;
    case LookupState::kPending:
      state_ = state::kResolvingHost;
      return;
    case LookupState::kNotFound:
    case LookupState::kIdle:
      break;
  }
  errors::Raise(errors::socket::kHostNotFound);
}

void TcpStream::Connect(const sockaddr_storage& address, socklen_t length) {
  Close();
  received_.Clear();
  remote_host_ = AddressText(address);
  remote_port_ = AddressPort(address);
  if (const int error_code = StartConnecting(address, length); error_code != 0) {
    socket_errors::RaiseErrno(error_code);
  }
}

int TcpStream::StartConnecting(const sockaddr_storage& dest, socklen_t length) {
  if (const int error_code = OpenSocket(dest.ss_family, SOCK_STREAM); error_code != 0) {
    return error_code;
  }
  // Scripted exchanges send small pieces and wait for the answer; Nagle's delay only hurts.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  state_ = state::kConnecting;
  const int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&dest), length);
  // An interrupted connect goes on in the background, exactly as EINPROGRESS.
  if (rc < 0 && errno != EINPROGRESS && errno != EINTR) {
    // Failed at once (no route, say): the state says so; the caller tests it like any failure.
    Fail(errno);
  }
  // Even a connect that completed at once is confirmed by the pump, so 7 always appears inside
  // a PumpEvents().
  return 0;
}

void TcpStream::LookupSettled() {
  const ErrorCode* failure = &errors::socket::kHostNotFound;
  if (lookup_.State() == LookupState::kResolved) {
    const int error_code = StartConnecting(lookup_.Address(), lookup_.AddressLength());
    if (error_code == 0) return;
    failure = &socket_errors::FromErrno(error_code);
  }
  connect_failure_ = failure;
  state_ = state::kError;
}

void TcpStream::Fail(int error_code) noexcept {
  failure_code_ = error_code;
  state_ = state::kError;
}

int TcpStream::Send(std::string_view bytes, std::size_t& sent) {
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return n < 0 ? errno : EPIPE;
  }
  return 0;
}

void TcpStream::SendData(const Value& data) {
  const TextRef text = data.ToTextRef();
  if (state_ != state::kConnected || sending_ended_) {
    errors::Raise(errors::socket::kWrongProtocolOrState);
  }
  if (text->empty()) return;
  if (WritesWait()) {
    // Earlier bytes still wait: keep the order.
    pending_write_.append(*text);
    return;
  }
  DropWrites();
  std::size_t sent = 0;
  if (const int error_code = Send(*text, sent); error_code != 0) {
    socket_errors::RaiseErrno(error_code);
  }
  // The pump writes the rest when the socket drains (PollEvents asks for POLLOUT meanwhile).
  if (sent < text->size()) {
    pending_write_.assign(*text, sent);
    WatchChanged();
  }
}

void TcpStream::FlushWrites() {
  if (const int error_code = Send(pending_write_, pending_sent_); error_code != 0) {
    // The peer is gone; nobody will take the rest. Data already received stays readable.
    DropWrites();
    if (state_ == state::kConnected) Fail(error_code);
    return;
  }
  if (!WritesWait()) {
    DropWrites();
    ShutDownSendingWhenDrained();
  } else if (pending_sent_ >= kCompactThreshold && pending_sent_ * 2 >= pending_write_.size()) {
    // Dropping the written front only when it is most of the queue keeps flushing linear.
    pending_write_.erase(0, pending_sent_);
    pending_sent_ = 0;
  }
}

void TcpStream::EndSending() {
  if (state_ != state::kConnected || sending_ended_) return;
  sending_ended_ = true;
  ShutDownSendingWhenDrained();
}

void TcpStream::ShutDownSendingWhenDrained() noexcept {
  if (!sending_ended_ || sending_shut_ || WritesWait() || fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  sending_shut_ = true;
}

void TcpStream::DropWrites() noexcept {
  pending_write_.clear();
  pending_sent_ = 0;
}

std::string TcpStream::GetData() { return received_.Take(); }

void TcpStream::Close() {
  lookup_.Abandon();
  connect_failure_ = nullptr;
  failure_code_ = 0;
  sending_ended_ = false;
  sending_shut_ = false;
  CloseSocket();
  DropWrites();
  state_ = state::kClosed;
}

char* TcpStream::Chunk() {
  if (!chunk_) chunk_ = std::make_unique_for_overwrite<char[]>(kStreamChunk);
  return chunk_.get();
}

short TcpStream::AwaitReady(short events, std::chrono::steady_clock::duration wait) noexcept {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  pollfd p{fd_, events, 0};
  const int timeout = static_cast<int>(std::min<std::int64_t>(ms, 1000 * 1000));
  return ::poll(&p, 1, timeout) > 0 ? p.revents : 0;
}

bool TcpStream::DiscardInput() noexcept {
  char* chunk = Chunk();
  for (std::size_t read_now = 0; read_now < kStreamReadPerDelivery;) {
    const ssize_t n = ::recv(fd_, chunk, kStreamChunk, 0);
    if (n > 0) {
      read_now += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

void TcpStream::CloseAfterSending(std::int32_t seconds) noexcept {
  if (fd_ >= 0 && (state_ == state::kConnected || state_ == state::kClosing)) {
    const automation::Stopwatch since;
    bool input_open = state_ == state::kConnected;
    bool failed = false;
    // The queue first, reading what arrives so that a peer that talks while it reads goes on
    // reading.
    while (WritesWait() && !failed && !since.Reached(seconds)) {
      const short want = static_cast<short>(POLLOUT | (input_open ? POLLIN : 0));
      const short ready = AwaitReady(want, since.Left(seconds));
      if ((ready & POLLIN) != 0) input_open = DiscardInput();
      if ((ready & (POLLERR | POLLHUP)) != 0) failed = true;
      if ((ready & POLLOUT) != 0 && Send(pending_write_, pending_sent_) != 0) failed = true;
    }
    if (!WritesWait() && !failed) {
      // Then the end of the stream behind it, and the peer's acknowledgement of everything.
      ::shutdown(fd_, SHUT_WR);
      for (;;) {
        int unacknowledged = 0;
        if (::ioctl(fd_, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0) break;
        if (since.Reached(seconds)) break;
        const short ready =
            AwaitReady(input_open ? POLLIN : 0, std::min<std::chrono::steady_clock::duration>(
                                                    since.Left(seconds), kAcknowledgementCheck));
        if ((ready & POLLIN) != 0) input_open = DiscardInput();
        if ((ready & (POLLERR | POLLHUP)) != 0) break;
      }
      if (input_open) DiscardInput();
    }
  }
  Close();
}

short TcpStream::PollEvents() const {
  if (fd_ < 0) return 0;
  switch (state_) {
    case state::kConnecting:
      return POLLOUT;
    case state::kConnected:
      return static_cast<short>(POLLIN | (WritesWait() ? POLLOUT : 0));
    case state::kClosing:
      // The peer has finished sending; what we still owe it may go out.
      return WritesWait() ? POLLOUT : 0;
    default:
      return 0;
  }
}

void TcpStream::OnReady(short revents) {
  if (fd_ < 0) return;
  if (state_ == state::kConnecting) {
    FinishConnect();
    return;
  }
  const std::uint64_t generation = Generation();
  if (state_ == state::kConnected && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    const std::shared_ptr<bool> alive = Alive();
    ReceiveStream();
    if (!*alive || generation != Generation()) return;
  }
  if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0 && WritesWait()) FlushWrites();
}

void TcpStream::FinishConnect() {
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
  if (error_code != 0) {
    Fail(error_code);
    return;
  }
  state_ = state::kConnected;
}

void TcpStream::ReceiveStream() {
  std::size_t read_now = 0;
  bool peer_closed = false;
  int reset = 0;
  ReceiveBuffer& into = Destination();
  while (read_now < read_per_delivery_) {
    const std::size_t budget = read_per_delivery_ - read_now;
    if (into.Room() == 0) {
      // A trickle gets one read's worth of room; a stream with more than that waiting gets room
      // for the rest of the delivery at once, so the text never grows (and copies) while the
      // peer keeps sending. With nothing waiting after a read, the next readiness brings the
      // rest; the first read of a delivery always happens, since only it tells the end of the
      // stream from an empty queue.
      const std::size_t queued = QueuedForReading(fd_);
      if (queued == 0 && read_now > 0) break;
      into.Prepare(std::min(queued <= kStreamChunk ? kStreamChunk : budget, budget));
    }
    char* room = into.Prepare(1);
    const ssize_t n = ::recv(fd_, room, std::min(into.Room(), budget), 0);
    if (n > 0) {
      // The kernel wrote straight into the text; read on until the socket says "nothing more
      // now" (EAGAIN) or the peer has closed.
      into.Commit(static_cast<std::size_t>(n));
      read_now += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) {
      peer_closed = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    reset = errno;
    break;
  }
  // What the peer sent before it left is announced while the state is still 7.
  if (read_now > 0 && !RaiseDataArrival(into.size())) return;
  if (peer_closed) {
    state_ = state::kClosing;
  } else if (reset != 0) {
    Fail(reset);
    DropWrites();
  }
}

}  // namespace corvane::transport
