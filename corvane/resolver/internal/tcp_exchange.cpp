#include "corvane/resolver/internal/tcp_exchange.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "corvane/automation/error.h"
#include "corvane/automation/internal/wait.h"
#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/internal/query_message.h"
#include "corvane/resolver/internal/tcp_framing.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/receive_buffer.h"
#include "corvane/transport/internal/tcp_stream.h"

namespace corvane::resolver {

namespace {

constexpr std::size_t kFrameBound = 2 + kLongestFramedMessage;

// The connection of one exchange: what it has sent and read, and how it ended.
class TcpExchange {
 public:
  TcpExchange(std::string_view query, bool simple_results)
      : framed_query_(FramedMessage(query)),
        checked_(HeaderAndQuestion(query)),
        simple_results_(simple_results) {
    // The stream reads straight into the exchange's buffer, which is emptied at every delivery,
    // and never more at once than a length and the longest message.
    stream_.ReceiveInto(&incoming_);
    stream_.ReadAtMostPerDelivery(kFrameBound);
    stream_.OnDataArrival([this](std::int32_t) { OnDataArrival(); });
  }
  TcpExchange(const TcpExchange&) = delete;
  TcpExchange& operator=(const TcpExchange&) = delete;

  TcpExchangeResult Run(const sockaddr_storage& server, socklen_t length,
                        const automation::Stopwatch& since,
                        const std::function<std::int32_t()>& seconds) {
    stream_.Connect(server, length);
    if (!automation::WaitWithin(since, seconds, [this] { return Settled(); })) {
      return TcpExchangeResult{TcpOutcome::kTimeout, {}, 0};
    }
    return std::move(*result_);
  }

 private:
  void OnDataArrival() {
    std::string_view rest = incoming_.View();
    while (!result_ && !rest.empty()) {
      rest.remove_prefix(reader_.Feed(rest));
      switch (reader_.State()) {
        case FrameReader::Status::kMessage:
          if (IsAnswerTo(reader_.Message(), checked_, simple_results_, NameRule::kAsDecoded)) {
            result_ = TcpExchangeResult{TcpOutcome::kAnswer, std::string(reader_.Message()), 0};
          }
          reader_.Next();
          break;
        case FrameReader::Status::kEmptyFrame:
        case FrameReader::Status::kCut:
          result_ = TcpExchangeResult{TcpOutcome::kBadFrame, {}, 0};
          break;
        case FrameReader::Status::kNeedMore:
          break;
      }
    }
    incoming_.Clear();
  }

  // Between pumps: sends the query once connected, and tells whether the exchange has ended.
  bool Settled() {
    if (result_) return true;
    switch (stream_.State()) {
      case transport::state::kConnected:
        if (!sent_) Send();
        return result_.has_value();
      case transport::state::kClosing:
        // Everything the server sent before closing has been read: a message begun is cut.
        reader_.Finish();
        result_ =
            TcpExchangeResult{reader_.State() == FrameReader::Status::kCut ? TcpOutcome::kBadFrame
                                                                           : TcpOutcome::kClosed,
                              {},
                              0};
        return true;
      case transport::state::kError: {
        // The state is 7 for at least one pass before anything is read, so a stream that
        // failed unsent never came up.
        result_ = TcpExchangeResult{
            sent_ ? TcpOutcome::kClosed : TcpOutcome::kRefused, {}, stream_.FailureCode()};
        return true;
      }
      default:
        return false;  // still connecting
    }
  }

  void Send() {
    sent_ = true;
    try {
      stream_.SendData(Value(framed_query_));
    } catch (const Error& e) {
      // A connection reset between connecting and sending is the server's doing, told as such;
      // anything else is the system's, and the caller's to hear.
      if (e.number() != errors::socket::kConnectionReset.number) throw;
      result_ = TcpExchangeResult{TcpOutcome::kClosed, {}, ECONNRESET};
    }
  }

  const std::string framed_query_;
  const std::string_view checked_;
  const bool simple_results_;
  bool sent_ = false;
  FrameReader reader_;
  std::optional<TcpExchangeResult> result_;
  // Before the stream, which writes into it: it outlives the stream.
  transport::ReceiveBuffer incoming_;
  transport::TcpStream stream_;
};

}  // namespace

TcpExchangeResult ExchangeOverTcp(const sockaddr_storage& server, socklen_t length,
                                  std::string_view query, bool simple_results,
                                  const automation::Stopwatch& since,
                                  const std::function<std::int32_t()>& seconds) {
  TcpExchange exchange(query, simple_results);
  return exchange.Run(server, length, since, seconds);
}

}  // namespace corvane::resolver
