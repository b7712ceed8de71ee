#pragma once

#include <string_view>

#include "corvane/automation/error.h"

// How `whois` and `telnet` report a failure of the library: its own description, and beside it
// the system's reason where the system gave one.
namespace corvane::cli {

// The system's reason for a failed connection attempt, as a Linux tool words it
// ("connect: Connection refused"); empty for 0.
std::string ConnectReason(int system_error);

// "corvane: WHAT: DESCRIPTION (connect: REASON)" on standard error when `system_error` is not 0,
// otherwise "corvane: WHAT: DESCRIPTION (error N)"; WHAT is shown escaped (see Shown).
void ReportClientError(std::string_view what, const Error& e, int system_error);

}  // namespace corvane::cli
