#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "corvane/automation/internal/clock.h"

// One query over TCP (RFC 7766): for an answer too large for a datagram, or a server that is
// asked over TCP from the start.
namespace corvane::resolver {

// How an exchange over TCP ended.
enum class TcpOutcome {
  kAnswer,    // a message passed the answer checks
  kRefused,   // no connection: the server refused it, or the system could not reach it
  kClosed,    // the server closed or reset the connection before an answer
  kTimeout,   // no answer before the deadline (connecting included)
  kBadFrame,  // a length of 0, or the stream cut inside a length or a message
};

struct TcpExchangeResult {
  TcpOutcome outcome = TcpOutcome::kTimeout;
  // The accepted message, for kAnswer.
  std::string answer;
  // The system error (errno) behind kRefused (ECONNREFUSED for a refusal, ENETUNREACH, ...), or
  // behind kClosed for a reset (ECONNRESET); 0 otherwise.
  int system_error = 0;
};

// Connects to `server` (an address already found, IPv4 or IPv6, its port included), sends
// `query` (a query as QueryMessage composes it, OPT record and all) behind its length, and reads
// framed messages until one is the answer by the checks a datagram passes (IsAnswerTo: the
// query's identifier, QR, its OPCODE and its question; the address and port are the
// connection's), with `simple_results` saying which sections decoding walks. Other messages are
// dropped, as forged or stray datagrams are. Runs on this thread's event pump, which serves the
// thread's other events meanwhile, and ends when `seconds()` (read on every pass, so a handler
// may change it) have passed since `since`, however far connecting has come. Holds at most one
// message (65,535 bytes) and one delivery of the stream, bounded to a length and the longest
// message. Raises only what the system raises at opening the socket or at sending (a reset
// aside); how the server behaved is the outcome.
TcpExchangeResult ExchangeOverTcp(const sockaddr_storage& server, socklen_t length,
                                  std::string_view query, bool simple_results,
                                  const automation::Stopwatch& since,
                                  const std::function<std::int32_t()>& seconds);

}  // namespace corvane::resolver
