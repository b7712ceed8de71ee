#pragma once

#include <string>
#include <vector>

#include "corvane/resolver/message_facts.h"

// What an accepted answer means for a script: the exit status, and what standard error says
// about it, since the printed answers alone cannot tell a failure from an empty answer.
namespace corvane::cli {

// What was done about a truncated answer, for its note.
enum class TruncatedAnswer {
  kNotFollowed,  // --no-tcp-fallback: the datagram was the answer
  kTcpFailed,    // asked again over TCP, which brought no whole answer
  kOverTcp,      // --tcp: the server truncated even its answer over TCP
};

struct LookupOutcome {
  int status = 0;
  std::vector<std::string> notes;  // each one line, without "corvane: SERVER: "
};

// The status is the full RCODE (the OPT record's extended bits too): NXDOMAIN is
// kExitNoSuchName; another code but NOERROR kExitServerError; NOERROR with records
// kExitOk, and without them kExitNoRecords of `type`, unless the answer was truncated (TC set),
// which cut its records off and is kExitFailure. A truncated answer is noted whatever its
// status, with what `truncated` says was done about it.
LookupOutcome JudgeAnswer(const MessageFacts& facts, bool has_records, const std::string& type,
                          TruncatedAnswer truncated);

}  // namespace corvane::cli
