#include "corvane/resolver/internal/bulk_tcp.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/internal/query_message.h"

namespace corvane::resolver {

namespace {

// What one read takes at most: a length and the longest message.
constexpr std::size_t kReadChunk = 2 + kLongestFramedMessage;

}  // namespace

BulkTcp::BulkTcp(BulkTcpSink& sink) : sink_(sink), pump_(automation::EventPump::ThisThread()) {}

BulkTcp::~BulkTcp() { Close(); }

int BulkTcp::Start(const sockaddr_storage& server, socklen_t length, std::string_view query) {
  Close();
  framed_query_ = FramedMessage(query);
  written_ = 0;
  checked_.assign(HeaderAndQuestion(query));
  reader_ = FrameReader();
  connected_ = false;
  const int fd = ::socket(server.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), length) != 0 &&
      errno != EINPROGRESS) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  pump_.Add(this);
  return 0;
}

void BulkTcp::Close() noexcept {
  if (fd_ < 0) return;
  pump_.Remove(this);
  ::close(fd_);
  fd_ = -1;
}

short BulkTcp::PollEvents() const {
  if (fd_ < 0) return 0;
  if (!connected_ || written_ < framed_query_.size()) return POLLOUT;
  return POLLIN;
}

void BulkTcp::OnReady(short revents) {
  if (!connected_) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
      End({}, error);
      return;
    }
    if ((revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return;
    connected_ = true;
  }
  if (written_ < framed_query_.size()) {
    Write();
    return;
  }
  Read();
}

void BulkTcp::Write() {
  const ssize_t n =
      ::send(fd_, framed_query_.data() + written_, framed_query_.size() - written_, MSG_NOSIGNAL);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    End({}, errno);
    return;
  }
  written_ += static_cast<std::size_t>(n);
  // Now the answer is awaited: the pump reads what is wanted again after this call.
}

void BulkTcp::Read() {
  if (incoming_.size() < kReadChunk) incoming_.resize(kReadChunk);
  const ssize_t n = ::recv(fd_, incoming_.data(), kReadChunk, MSG_DONTWAIT);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    End({}, errno);
    return;
  }
  if (n == 0) {
    // The server closed the connection before an answer.
    End({}, 0);
    return;
  }
  std::string_view rest(incoming_.data(), static_cast<std::size_t>(n));
  while (!rest.empty()) {
    rest.remove_prefix(reader_.Feed(rest));
    switch (reader_.State()) {
      case FrameReader::Status::kMessage:
        // Other messages are dropped, as forged or stray datagrams are.
        if (IsAnswerTo(reader_.Message(), checked_, false, NameRule::kStrict)) {
          End(reader_.Message(), 0);
          return;
        }
        reader_.Next();
        break;
      case FrameReader::Status::kEmptyFrame:
      case FrameReader::Status::kCut:
        End({}, 0);
        return;
      case FrameReader::Status::kNeedMore:
        break;
    }
  }
}

void BulkTcp::End(std::string_view answer, int system_error) {
  // The answer lies in the reader, which outlives the report; the socket goes first, so the
  // sink may start another exchange on this object.
  pump_.Remove(this);
  ::close(fd_);
  fd_ = -1;
  sink_.OnTcpEnded(*this, answer, system_error);
}

}  // namespace corvane::resolver
