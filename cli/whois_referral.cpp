#include "whois_referral.h"

#include <algorithm>

#include "whois_server.h"

namespace corvane::cli {

namespace {

constexpr std::string_view kBlanks = " \t\r";

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithFolded(std::string_view text, std::string_view marker) {
  return text.size() >= marker.size() && std::equal(marker.begin(), marker.end(), text.begin(),
                                                    [](char m, char t) { return m == Folded(t); });
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// Calls `each` with every line of `reply` (without its LF) until it returns a value.
template <typename Each>
auto FirstOfLines(std::string_view reply, Each&& each) -> decltype(each(reply)) {
  for (std::size_t at = 0; at <= reply.size();) {
    const std::size_t end = std::min(reply.find('\n', at), reply.size());
    if (auto found = each(reply.substr(at, end - at))) return found;
    at = end + 1;
  }
  return {};
}

// The value of a line whose first word (after blanks) is `marker`, when it has one.
std::optional<std::string_view> Leading(std::string_view line, std::string_view marker) {
  const std::size_t begin = line.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return std::nullopt;
  line.remove_prefix(begin);
  if (!StartsWithFolded(line, marker)) return std::nullopt;
  const std::string_view value = Trimmed(line.substr(marker.size()));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<WhoisReferral> Refer(std::string_view reply) {
  return FirstOfLines(reply, [](std::string_view line) -> std::optional<WhoisReferral> {
    if (auto value = Leading(line, "refer:"))
      return WhoisReferral{std::string(*value), {}, "refer:"};
    return std::nullopt;
  });
}

std::optional<WhoisReferral> WhoisServerLine(std::string_view reply) {
  constexpr std::string_view kMarker = "whois server:";
  // The first marker only, wherever it stands in its line.
  const auto marker = std::search(reply.begin(), reply.end(), kMarker.begin(), kMarker.end(),
                                  [](char r, char m) { return Folded(r) == m; });
  if (marker == reply.end()) return std::nullopt;
  std::string_view rest =
      reply.substr(static_cast<std::size_t>(marker - reply.begin()) + kMarker.size());
  const std::string_view value = Trimmed(rest.substr(0, rest.find('\n')));
  if (value.empty()) return std::nullopt;
  return WhoisReferral{std::string(value), {}, "whois server:"};
}

std::optional<WhoisReferral> ReferralServer(std::string_view reply) {
  return FirstOfLines(reply, [](std::string_view line) -> std::optional<WhoisReferral> {
    std::optional<std::string_view> value = Leading(line, "referralserver:");
    constexpr std::string_view kScheme = "whois://";
    if (!value || !StartsWithFolded(*value, kScheme)) return std::nullopt;
    std::string_view server = value->substr(kScheme.size());
    if (!server.empty() && server.back() == '/') server.remove_suffix(1);
    const WhoisServerReading reading = ReadWhoisServer(server);
    // A server the URL does not part into host and port is passed on whole, to be refused by
    // name with the others.
    if (!reading.problem.empty() || reading.server.host.empty()) {
      return WhoisReferral{std::string(server), {}, "ReferralServer:"};
    }
    return WhoisReferral{reading.server.host, reading.server.port, "ReferralServer:"};
  });
}

}  // namespace

std::optional<WhoisReferral> NextReferral(std::string_view reply) {
  if (auto found = Refer(reply)) return found;
  if (auto found = WhoisServerLine(reply)) return found;
  return ReferralServer(reply);
}

}  // namespace corvane::cli
