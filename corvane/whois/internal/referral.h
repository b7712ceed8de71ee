#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::whois {

// The marker of a referral line, compared without regard to letter case.
inline constexpr std::string_view kReferralMarker = "whois server:";

// The server a WHOIS reply refers to: the text after the first marker up to the end of its line,
// blanks trimmed at both ends and then line-end characters at the end. Nothing when the reply has
// no marker. Positions are full width, so a referral deep in a long reply is found like any other.
std::optional<std::string> ReferredServer(std::string_view reply);

}  // namespace corvane::whois
