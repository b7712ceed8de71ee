#include "corvane/whois/internal/referral.h"

#include <algorithm>

#include "corvane/automation/object.h"

namespace corvane::whois {

namespace {

// The marker matches in any letter case, whatever the process's locale says about letters.
bool SameLetterIgnoringCase(char a, char b) { return FoldAscii(a) == FoldAscii(b); }

}  // namespace

std::optional<std::string> ReferredServer(std::string_view reply) {
  const auto marker = std::search(reply.begin(), reply.end(), kReferralMarker.begin(),
                                  kReferralMarker.end(), SameLetterIgnoringCase);
  if (marker == reply.end()) return std::nullopt;
  const std::size_t first =
      static_cast<std::size_t>(marker - reply.begin()) + kReferralMarker.size();
  // The line end is looked for from the second character of the name on, so a marker that ends
  // its line takes the next line as the name.
  const std::size_t line_end = reply.find('\n', first + 1);
  std::string_view name = reply.substr(
      first, line_end == std::string_view::npos ? std::string_view::npos : line_end - first);
  // Leading line ends go with the leading blanks: a marker that ends its line names the host on
  // the next one, not a host whose name begins with a line feed.
  const std::size_t begin = name.find_first_not_of(" \r\n");
  name = begin == std::string_view::npos ? std::string_view() : name.substr(begin);
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  // Line ends go only after the blanks: a blank in front of a carriage return stays.
  while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.remove_suffix(1);
  return std::string(name);
}

bool SameServer(std::string_view a, std::string_view b) noexcept {
  auto without_dot = [](std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name;
  };
  return NamesEqual(without_dot(a), without_dot(b));
}

}  // namespace corvane::whois
