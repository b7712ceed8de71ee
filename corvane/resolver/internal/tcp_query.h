#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/automation/event_pump.h"
#include "corvane/automation/internal/clock.h"
#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/internal/tcp_framing.h"

// One query over TCP (RFC 7766), for every resolver: an answer too large for a datagram, or a
// server that is asked over TCP from the start.
namespace corvane::resolver {

class TcpQuery;

// How a query over TCP ended.
enum class TcpOutcome {
  kAnswer,     // a message passed the answer checks
  kRefused,    // no connection: the server refused it, or the system could not reach it
  kClosed,     // the server closed or reset the connection before an answer
  kTimeout,    // no answer before the deadline (connecting included)
  kBadFrame,   // a length of 0, or the stream cut inside a length or a message
  kMalformed,  // with malformed_ends: the server's answer, whose records do not fit (Malformed())
};

// What a query over TCP reports when it ends.
class TcpQuerySink {
 public:
  // `answer`: the message that passed the answer checks (valid during the call), for kAnswer;
  // `system_error` the system's error (errno) behind kRefused (ECONNREFUSED for a refusal,
  // ENETUNREACH, ...) or kClosed (ECONNRESET, or what a send met), else 0.
  virtual void OnTcpEnded(TcpQuery& query, TcpOutcome outcome, std::string_view answer,
                          int system_error) = 0;

 protected:
  ~TcpQuerySink() = default;
};

// One query over TCP driven by this thread's event pump without ever waiting on it, so that it
// holds up no other query: connect, send the query behind its length, read framed messages until
// one is the answer by the checks a datagram passes (IsAnswerTo: the query's identifier, QR, its
// OPCODE and its question; the address and port are the connection's). Other messages are
// dropped, as forged or stray datagrams are. Holds at most one message (65,535 bytes) and one
// read of the stream, a length and the longest message. Its deadline is the owner's to keep
// (Close() ends it); ExchangeOverTcp below waits for one with a deadline.
class TcpQuery final : public automation::EventSource {
 public:
  explicit TcpQuery(TcpQuerySink& sink);
  ~TcpQuery() override;
  TcpQuery(const TcpQuery&) = delete;
  TcpQuery& operator=(const TcpQuery&) = delete;

  // Starts the query to `server` (an address already found, its port included): 0, or the
  // system error that stopped it from opening a socket (nothing is reported then). A connection
  // that fails at once is reported through the pump like one that fails later. `simple_results`
  // and `rule` say how the answer check walks the answer (IsAnswerTo). With `malformed_ends`, a
  // message that passes every identity check but whose records do not fit (MalformedAnswer)
  // ends the query kMalformed instead of being dropped.
  int Start(const sockaddr_storage& server, socklen_t length, std::string_view query,
            bool simple_results = false, NameRule rule = NameRule::kStrict,
            bool malformed_ends = false);
  // Ends the query without a report; safe when none runs.
  void Close() noexcept;
  bool Running() const noexcept { return fd_ >= 0; }
  // Whether the query that ended kClosed ended so because the system refused to send it (a
  // reset aside), not because of the server.
  bool SendFailed() const noexcept { return send_failed_; }
  // What was wrong with the answer of a query that ended kMalformed.
  const std::optional<Error>& Malformed() const noexcept { return malformed_; }

  // The owner's number for this object.
  std::uint32_t tag = 0;

  // automation::EventSource
  int PollFd() const override { return fd_; }
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  void Write();
  void Read();
  void End(TcpOutcome outcome, std::string_view answer, int system_error);

  TcpQuerySink& sink_;
  automation::EventPump& pump_;
  int fd_ = -1;
  bool connected_ = false;
  bool send_failed_ = false;
  // The error of a connect that failed at once, told at the first delivery.
  int connect_error_ = 0;
  bool simple_results_ = false;
  NameRule rule_ = NameRule::kStrict;
  bool malformed_ends_ = false;
  std::optional<Error> malformed_;
  std::string framed_query_;
  std::size_t written_ = 0;
  // The header and question the answer is checked against.
  std::string checked_;
  FrameReader reader_;
  std::string incoming_;
};

struct TcpExchangeResult {
  TcpOutcome outcome = TcpOutcome::kTimeout;
  // The accepted message, for kAnswer.
  std::string answer;
  // As TcpQuerySink::OnTcpEnded tells it; 0 for kTimeout.
  int system_error = 0;
  // What was wrong with the answer, for kMalformed.
  std::optional<Error> malformed;
};

// One TcpQuery to `server`, waited for on this thread's event pump, which serves the thread's
// other events meanwhile, until it ends or `seconds()` (read on every pass, so a handler may
// change it) have passed since `since`, however far connecting has come. Raises only what the
// system raises at opening the socket or at sending (a reset aside); how the server behaved is
// the outcome. `malformed_ends` as TcpQuery::Start takes it.
TcpExchangeResult ExchangeOverTcp(const sockaddr_storage& server, socklen_t length,
                                  std::string_view query, bool simple_results,
                                  const automation::Stopwatch& since,
                                  const std::function<std::int32_t()>& seconds,
                                  bool malformed_ends = false);

}  // namespace corvane::resolver
