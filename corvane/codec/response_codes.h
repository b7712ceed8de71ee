#pragma once

#include <string>
#include <string_view>

#include "corvane/automation/export.h"

namespace corvane::rdata {

// The one table of response-code names. The mnemonic dig gives a response code: those of RFC
// 1035, dynamic update (RFC 2136) and DSO (RFC 8490), RESERVED12 to RESERVED15 for the unassigned
// header codes, and the codes that take the OPT record's extended bits: BADVERS (16, RFC 6891;
// BADSIG in a TSIG record), the TSIG and TKEY codes BADKEY to BADTRUNC (17-22) and BADCOOKIE (23,
// RFC 7873). Empty for a code without one (beyond 23, or negative).
CORVANE_EXPORT std::string_view RcodeMnemonic(int rcode) noexcept;

// The status as dig prints it: the mnemonic, or "?" and the number for a code without one
// ("?24").
CORVANE_EXPORT std::string RcodeName(int rcode);

}  // namespace corvane::rdata
