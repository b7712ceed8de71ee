/*
 * Decides whether a text names a server, and splits the DNS server forms into host and port. The
 * two Problem functions return a reason in words, or an empty string when the text is accepted.
 * SplitDnsServer judges only the form; DnsServerProblem goes on to check the port and then the
 * host. ReadDnsServer repeats the split without reporting problems, so its text must have passed
 * DnsServerProblem first. No host name is looked up along the way.
 */
#include "server_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <charconv>

namespace corvane::cli {

namespace {

constexpr std::size_t kLongestHostName = 253;
constexpr std::size_t kLongestLabel = 63;

// Plain ranges keep the locale out of the decision, which isalnum would not.
bool IsHostNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// True for an empty text as well, so a caller that needs at least one digit has to test for that
// itself.
bool AllDigits(std::string_view label) {
  for (const char c : label) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsHostName(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  // Measured after the final dot is gone, so 253 bytes plus that dot still pass, while "." alone
  // is now empty and refused.
  if (name.empty() || name.size() > kLongestHostName) return false;
  std::string_view last;
  while (!name.empty()) {
    const std::size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > kLongestLabel || label.front() == '-' ||
        label.back() == '-') {
      return false;
    }
    for (const char c : label) {
      if (!IsHostNameByte(c)) return false;
    }
    last = label;
    // A dot at the very end was taken off above, so one here always has a label after it.
    name.remove_prefix(dot == std::string_view::npos ? name.size() : dot + 1);
  }
  // Only the last label matters here: "1.example" passes, "example.1" does not.
  return !AllDigits(last);
}

constexpr std::uint32_t kLargestPort = 65535;

// The port after a '#' or "]:": 1-65535 in plain decimal digits.
std::optional<std::uint16_t> ReadPort(std::string_view text) {
  if (text.empty() || !AllDigits(text)) return std::nullopt;
  std::uint32_t port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // With digits only, what can still fail is the size: 4294967296 overflows and sets ec, 65536
  // parses but is over the limit. Leading zeros are harmless, "053" being 53.
  if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > kLargestPort) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

// The host and the port text of a DNS server, with what is wrong with the form itself; the host
// is checked apart.
struct DnsServerParts {
  std::string host;
  // A view into the text that was split, so it must not outlive it. "host#" gives an empty port
  // text, which ReadPort refuses; "host" gives no port at all.
  std::optional<std::string_view> port;
  std::string problem;
};

DnsServerParts SplitDnsServer(std::string_view text) {
  DnsServerParts parts;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      parts.problem = "a '[' without its ']'";
      return parts;
    }
    // For "[::1]:53" close is 4, so the host is "::1", rest is ":53" and the port text "53".
    parts.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    // Checked here because ServerProblem, which sees only the host, would let a bracketed IPv4
    // address or host name through.
    if (!IsIpv6Address(parts.host)) {
      parts.problem = "only an IPv6 address goes in brackets";
    } else if (!rest.empty()) {
      if (rest.front() == ':' || rest.front() == '#') {
        parts.port = rest.substr(1);
      } else {
        parts.problem = "after ']' comes nothing, :PORT or #PORT";
      }
    }
    return parts;
  }
  // Outside brackets only '#' starts a port, since a colon may belong to an IPv6 address: "::1:53"
  // is all address.
  const std::size_t hash = text.find('#');
  parts.host = std::string(text.substr(0, hash));
  if (hash != std::string_view::npos) parts.port = text.substr(hash + 1);
  return parts;
}

}  // namespace

bool IsAddress(const std::string& text) {
  std::array<unsigned char, sizeof(in6_addr)> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return true;
  // An IPv6 address has a colon in it, so a text without one needs no further attempt.
  if (text.find(':') == std::string::npos) return false;
  // getaddrinfo reads a zone after the address; with AI_NUMERICHOST it never looks a name up.
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) return false;
  freeaddrinfo(found);
  return true;
}

bool IsIpv6Address(const std::string& text) {
  return text.find(':') != std::string::npos && IsAddress(text);
}

bool IsPrintableAscii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

std::string ServerProblem(const std::string& text) {
  if (text.empty()) return "an empty text names no server";
  if (IsAddress(text) || IsHostName(text)) return {};
  // Must come before the message below, which quotes the text and so may hold printable bytes
  // only.
  if (!IsPrintableAscii(text)) return "the server holds a control byte or a byte above 126";
  return "\"" + text + "\" is neither an address nor a host name";
}

std::string DnsServerProblem(std::string_view text) {
  const DnsServerParts parts = SplitDnsServer(text);
  if (!parts.problem.empty()) return parts.problem;
  if (parts.port && !ReadPort(*parts.port)) {
    return "the port after the server must be 1-65535";
  }
  return ServerProblem(parts.host);
}

DnsServer ReadDnsServer(std::string_view text) {
  const DnsServerParts parts = SplitDnsServer(text);
  DnsServer server{parts.host, std::nullopt};
  if (parts.port) server.port = ReadPort(*parts.port);
  return server;
}

}  // namespace corvane::cli
