#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/whois/whois.h"
#include "standard_output.h"

// How `corvane whois` shows a referral chain, the way whois(1) users know it.
namespace corvane::cli {

// A reply as a terminal shows it: each CR LF line end becomes LF; a lone CR stays.
std::string TerminalLines(std::string_view reply);

// Prints each reply after a line "[Querying SERVER]", with "[Redirected to SERVER]" between one
// server and the next (a failed referral's server included, which has no reply); with `last`, only
// the last reply, without those lines. Stops at the first write that fails.
Printed PrintChain(const std::vector<WhoIs::Exchange>& exchanges,
                   const std::optional<WhoIs::Failure>& failure, bool last);

}  // namespace corvane::cli
