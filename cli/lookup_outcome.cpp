/*
 * Turns the facts of an accepted answer into an exit status and the notes that explain it. The
 * response code is judged first, and whether records came matters only under NOERROR. Truncation
 * is noted last, so its note follows the one on the code.
 */
#include "lookup_outcome.h"

#include <cstdint>

#include "commands.h"
#include "corvane/codec/response_codes.h"

namespace corvane::cli {

namespace {

constexpr std::uint16_t kRcodeNoError = 0;
constexpr std::uint16_t kRcodeNameError = 3;

}  // namespace

LookupOutcome JudgeAnswer(const MessageFacts& facts, bool has_records, const std::string& type,
                          TruncatedAnswer truncated_answer) {
  LookupOutcome outcome;
  const std::uint16_t rcode = facts.rcode;
  const bool truncated = facts.tc;
  if (rcode == kRcodeNameError) {
    outcome.status = kExitNoSuchName;
    outcome.notes.push_back("Non-existent domain (NXDOMAIN)");
  } else if (rcode != kRcodeNoError) {
    outcome.status = kExitServerError;
    outcome.notes.push_back("server answered " + rdata::RcodeName(rcode));
  } else if (has_records) {
    // Records win over truncation: a cut answer that still holds some keeps this status and only
    // gains a note.
    outcome.status = kExitOk;
  } else if (truncated) {
    // No note is added here, since the switch below has one for each way truncation was handled.
    outcome.status = kExitFailure;
  } else {
    outcome.status = kExitNoRecords;
    outcome.notes.push_back("no " + type + " records (NOERROR)");
  }
  if (!truncated) return outcome;
  switch (truncated_answer) {
    case TruncatedAnswer::kNotFollowed:
      outcome.notes.push_back("answer truncated (TC set); no retry over TCP");
      break;
    case TruncatedAnswer::kTcpFailed:
      outcome.notes.push_back("answer truncated (TC set); the retry over TCP brought no answer");
      break;
    case TruncatedAnswer::kOverTcp:
      outcome.notes.push_back("answer truncated (TC set) over TCP");
      break;
  }
  return outcome;
}

}  // namespace corvane::cli
