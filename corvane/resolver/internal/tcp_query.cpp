#include "corvane/resolver/internal/tcp_query.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "corvane/automation/internal/wait.h"
#include "corvane/resolver/internal/query_message.h"
#include "corvane/transport/internal/socket_errors.h"

namespace corvane::resolver {

namespace {

// What one read takes at most: a length and the longest message.
constexpr std::size_t kReadChunk = 2 + kLongestFramedMessage;

bool Retry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

TcpQuery::TcpQuery(TcpQuerySink& sink) : sink_(sink), pump_(automation::EventPump::ThisThread()) {}

TcpQuery::~TcpQuery() { Close(); }

int TcpQuery::Start(const sockaddr_storage& server, socklen_t length, std::string_view query,
                    bool simple_results, NameRule rule, bool malformed_ends) {
  Close();
  framed_query_ = FramedMessage(query);
  written_ = 0;
  checked_.assign(HeaderAndQuestion(query));
  simple_results_ = simple_results;
  rule_ = rule;
  malformed_ends_ = malformed_ends;
  malformed_.reset();
  reader_ = FrameReader();
  connected_ = false;
  send_failed_ = false;
  connect_error_ = 0;
  const int fd = ::socket(server.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // An interrupted connect goes on in the background, exactly as EINPROGRESS. One that failed at
  // once (no route, say) is told by the pump, which finds the socket hung up: the owner hears of
  // every failure of the server's side the same way, never from inside Start().
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), length) != 0 &&
      errno != EINPROGRESS && errno != EINTR) {
    connect_error_ = errno;
  }
  fd_ = fd;
  pump_.Add(this);
  return 0;
}

void TcpQuery::Close() noexcept {
  if (fd_ < 0) return;
  pump_.Remove(this);
  ::close(fd_);
  fd_ = -1;
}

short TcpQuery::PollEvents() const {
  if (fd_ < 0) return 0;
  if (!connected_ || written_ < framed_query_.size()) return POLLOUT;
  return POLLIN;
}

void TcpQuery::OnReady(short revents) {
  if (!connected_) {
    int error = connect_error_;
    socklen_t size = sizeof error;
    if (error == 0 && ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
      End(TcpOutcome::kRefused, {}, error);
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

void TcpQuery::Write() {
  const ssize_t n =
      ::send(fd_, framed_query_.data() + written_, framed_query_.size() - written_, MSG_NOSIGNAL);
  if (n < 0) {
    if (Retry(errno)) return;
    // A connection the server broke before it took the query is a reset, whatever the call met.
    const int error = errno == EPIPE ? ECONNRESET : errno;
    send_failed_ = error != ECONNRESET;
    End(TcpOutcome::kClosed, {}, error);
    return;
  }
  written_ += static_cast<std::size_t>(n);
  // Now the answer is awaited: the pump reads what is wanted again after this call.
}

void TcpQuery::Read() {
  if (incoming_.size() < kReadChunk) incoming_.resize(kReadChunk);
  const ssize_t n = ::recv(fd_, incoming_.data(), kReadChunk, MSG_DONTWAIT);
  if (n < 0) {
    if (Retry(errno)) return;
    End(TcpOutcome::kClosed, {}, errno);
    return;
  }
  if (n == 0) {
    // The server closed the connection before an answer: a message begun is cut.
    reader_.Finish();
    End(reader_.State() == FrameReader::Status::kCut ? TcpOutcome::kBadFrame : TcpOutcome::kClosed,
        {}, 0);
    return;
  }
  std::string_view rest(incoming_.data(), static_cast<std::size_t>(n));
  while (!rest.empty()) {
    rest.remove_prefix(reader_.Feed(rest));
    switch (reader_.State()) {
      case FrameReader::Status::kMessage:
        if (IsAnswerTo(reader_.Message(), checked_, simple_results_, rule_)) {
          End(TcpOutcome::kAnswer, reader_.Message(), 0);
          return;
        }
        if (malformed_ends_) {
          malformed_ = MalformedAnswer(reader_.Message(), checked_, simple_results_, rule_);
          if (malformed_) {
            End(TcpOutcome::kMalformed, reader_.Message(), 0);
            return;
          }
        }
        reader_.Next();
        break;
      case FrameReader::Status::kEmptyFrame:
      case FrameReader::Status::kCut:
        End(TcpOutcome::kBadFrame, {}, 0);
        return;
      case FrameReader::Status::kNeedMore:
        break;
    }
  }
}

void TcpQuery::End(TcpOutcome outcome, std::string_view answer, int system_error) {
  // The answer lies in the reader, which outlives the report; the socket goes first, so the
  // sink may start another query on this object.
  pump_.Remove(this);
  ::close(fd_);
  fd_ = -1;
  sink_.OnTcpEnded(*this, outcome, answer, system_error);
}

namespace {

// Keeps what the one query of ExchangeOverTcp reported.
class ExchangeSink final : public TcpQuerySink {
 public:
  void OnTcpEnded(TcpQuery& query, TcpOutcome outcome, std::string_view answer,
                  int system_error) override {
    result.emplace(
        TcpExchangeResult{outcome, std::string(answer), system_error, query.Malformed()});
    send_failed = query.SendFailed();
  }
  std::optional<TcpExchangeResult> result;
  bool send_failed = false;
};

}  // namespace

TcpExchangeResult ExchangeOverTcp(const sockaddr_storage& server, socklen_t length,
                                  std::string_view query, bool simple_results,
                                  const automation::Stopwatch& since,
                                  const std::function<std::int32_t()>& seconds,
                                  bool malformed_ends) {
  ExchangeSink sink;
  TcpQuery exchange(sink);
  if (const int error = exchange.Start(server, length, query, simple_results, NameRule::kAsDecoded,
                                       malformed_ends);
      error != 0) {
    transport::socket_errors::RaiseErrno(error);
  }
  if (!automation::WaitWithin(since, seconds, [&sink] { return sink.result.has_value(); })) {
    return TcpExchangeResult{TcpOutcome::kTimeout, {}, 0, std::nullopt};
  }
  // What sending met, beyond the server breaking the connection, is the system's to raise.
  if (sink.send_failed) transport::socket_errors::RaiseErrno(sink.result->system_error);
  return std::move(*sink.result);
}

}  // namespace corvane::resolver
