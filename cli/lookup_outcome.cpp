#include "lookup_outcome.h"

#include <cstdint>

#include "commands.h"
#include "mnemonics.h"

namespace corvane::cli {

namespace {

constexpr std::uint16_t kRcodeNoError = 0;
constexpr std::uint16_t kRcodeNameError = 3;

}  // namespace

LookupOutcome JudgeAnswer(const NS_MessageHeader& header, bool has_records,
                          const std::string& type) {
  LookupOutcome outcome;
  const auto rcode = static_cast<std::uint16_t>(header.RCODE());
  const bool truncated = header.TC() != 0;
  if (rcode == kRcodeNameError) {
    outcome.status = kExitNoSuchName;
    outcome.notes.push_back("Non-existent domain (NXDOMAIN)");
  } else if (rcode != kRcodeNoError) {
    outcome.status = kExitServerError;
    outcome.notes.push_back("server answered " + RcodeName(rcode));
  } else if (has_records) {
    outcome.status = kExitOk;
  } else if (truncated) {
    outcome.status = kExitFailure;
  } else {
    outcome.status = kExitNoRecords;
    outcome.notes.push_back("no " + type + " records (NOERROR)");
  }
  if (truncated) outcome.notes.push_back("answer truncated (TC set); no retry over TCP");
  return outcome;
}

}  // namespace corvane::cli
