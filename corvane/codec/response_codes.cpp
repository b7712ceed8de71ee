/*
 * Turns a DNS response code into the mnemonic dig shows by indexing a fixed table, with a
 * printable fallback for codes outside it.
 */
#include "corvane/codec/response_codes.h"

#include <array>
#include <cstddef>

namespace corvane::rdata {

namespace {

// Index = code. 12-15 are unassigned in the header's four bits; dig names them so.
constexpr std::array<std::string_view, 24> kNames = {
    "NOERROR",    "FORMERR",    "SERVFAIL",   "NXDOMAIN",   "NOTIMP",   "REFUSED",
    "YXDOMAIN",   "YXRRSET",    "NXRRSET",    "NOTAUTH",    "NOTZONE",  "DSOTYPENI",
    "RESERVED12", "RESERVED13", "RESERVED14", "RESERVED15", "BADVERS",  "BADKEY",
    "BADTIME",    "BADMODE",    "BADNAME",    "BADALG",     "BADTRUNC", "BADCOOKIE"};

}  // namespace

std::string_view RcodeMnemonic(int rcode) noexcept {
  // The sign is tested before the cast to an unsigned index; 23 is the last code with a name, and
  // 24 already gives an empty view.
  if (rcode < 0 || static_cast<std::size_t>(rcode) >= kNames.size()) return {};
  return kNames[static_cast<std::size_t>(rcode)];
}

std::string RcodeName(int rcode) {
  const std::string_view mnemonic = RcodeMnemonic(rcode);
  return mnemonic.empty() ? "?" + std::to_string(rcode) : std::string(mnemonic);
}

}  // namespace corvane::rdata
