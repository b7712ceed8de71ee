#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::whois {

// The marker of a referral line, compared without regard to letter case.
inline constexpr std::string_view kReferralMarker = "whois server:";

// The server a WHOIS reply refers to: the text after the first marker up to the end of its line
// (of the next line when the marker ends its own), blanks and line-end characters trimmed in
// front, blanks and then line-end characters at the end. Nothing when the reply has
// no marker. Positions are full width, so a referral deep in a long reply is found like any other.
std::optional<std::string> ReferredServer(std::string_view reply);

// Whether two server names are the same server: letter case and one trailing dot do not count.
bool SameServer(std::string_view a, std::string_view b) noexcept;

}  // namespace corvane::whois
