/*
 * Turns a numeric response code into its mnemonic: 0 to 11 index a table, 16 and 23 are matched
 * one by one, and other codes give an empty view.
 */
#include "corvane/codec/response_codes.h"

#include <array>
#include <cstddef>

namespace corvane::rdata {

namespace {

// The position is the code, so order matters: entry 3 is NXDOMAIN.
constexpr std::array<std::string_view, 12> kBasic = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN",
                                                     "NOTIMP",  "REFUSED", "YXDOMAIN", "YXRRSET",
                                                     "NXRRSET", "NOTAUTH", "NOTZONE",  "DSOTYPENI"};
constexpr int kBadVersion = 16;
constexpr int kBadCookie = 23;

}  // namespace

std::string_view RcodeMnemonic(int rcode) noexcept {
  if (rcode >= 0 && static_cast<std::size_t>(rcode) < kBasic.size()) {
    return kBasic[static_cast<std::size_t>(rcode)];
  }
  if (rcode == kBadVersion) return "BADVERS";
  if (rcode == kBadCookie) return "BADCOOKIE";
  return {};
}

}  // namespace corvane::rdata
