#pragma once

#include <string>
#include <vector>

#include "corvane/codec/ns_message_header.h"

// What an accepted answer means for a script: the exit status, and what standard error says
// about it, since the printed answers alone cannot tell a failure from an empty answer.
namespace corvane::cli {

struct LookupOutcome {
  int status = 0;
  std::vector<std::string> notes;  // each one line, without "corvane: SERVER: "
};

// NXDOMAIN is kExitNoSuchName; another code but NOERROR kExitServerError; NOERROR with records
// kExitOk, and without them kExitNoRecords of `type`, unless the answer was truncated (TC set),
// which cut its records off and is kExitFailure. A truncated answer is noted whatever its
// status, as no retry over TCP follows.
LookupOutcome JudgeAnswer(const NS_MessageHeader& header, bool has_records,
                          const std::string& type);

}  // namespace corvane::cli
