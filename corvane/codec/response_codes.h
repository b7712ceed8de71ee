#pragma once

#include <string_view>

#include "corvane/automation/export.h"

namespace corvane::rdata {

// The mnemonic dig gives a response code: those of RFC 1035, dynamic update (RFC 2136) and DSO
// (RFC 8490), and the EDNS codes that take the OPT record's extended bits, BADVERS (16, RFC
// 6891) and BADCOOKIE (23, RFC 7873). Empty for a code without one.
CORVANE_EXPORT std::string_view RcodeMnemonic(int rcode) noexcept;

}  // namespace corvane::rdata
