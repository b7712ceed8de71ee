#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The referrals registries give today, as `corvane whois` follows them.
namespace corvane::cli {

struct WhoisReferral {
  std::string host;                  // as the reply gives it, not yet checked
  std::optional<std::int32_t> port;  // a ReferralServer URL's port; none: the chain's port
  std::string_view line;             // the marker that gave it, for the messages
};

// The server a reply refers to, looked for in this order:
// - a line "refer: HOST" (IANA's), the marker first on its line;
// - "whois server: HOST" anywhere in a line, as the library's Recurse takes it ("Registrar WHOIS
//   Server:", "Whois Server:"), the first such marker;
// - a line "ReferralServer: whois://HOST[:PORT][/]" (ARIN's); other schemes (rwhois://) are
//   not WHOIS and are passed over.
// Markers match in any letter case; HOST is the rest of its line, blanks, tabs and the CR of a
// CR LF trimmed. A marker with nothing after it refers nowhere (the next rule is tried).
std::optional<WhoisReferral> NextReferral(std::string_view reply);

}  // namespace corvane::cli
