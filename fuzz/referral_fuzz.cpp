// Feeds arbitrary replies to the WHOIS referral parser and checks what it gives against a plain
// reading of the rule: the text after the first "whois server:" (any letter case) to the end of
// its line, or of the next line when the marker ends its own; blanks and line ends trimmed in
// front, blanks and then line ends at the back. Also checks that a server name is the same server
// in any letter case and with or without one trailing dot, and another name is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/whois/internal/referral.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::string> Plainly(std::string_view reply) {
  std::string lower(reply);
  for (char& c : lower) c = Lower(c);
  const std::size_t marker = lower.find("whois server:");
  if (marker == std::string::npos) return std::nullopt;
  const std::size_t first = marker + 13;
  std::size_t end = first < reply.size() ? reply.find('\n', first + 1) : std::string::npos;
  if (end == std::string::npos) end = reply.size();
  std::string name(first < reply.size() ? reply.substr(first, end - first) : std::string_view());
  while (!name.empty() && (name.front() == ' ' || name.front() == '\r' || name.front() == '\n')) {
    name.erase(0, 1);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> name = corvane::whois::ReferredServer(reply);
  if (name != Plainly(reply)) std::abort();
  if (name && !name->empty()) {
    std::string base = *name;
    if (base.back() == '.') base.pop_back();
    if (!base.empty() && base.back() != '.') {
      std::string upper = base;
      for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      if (!corvane::whois::SameServer(*name, upper)) std::abort();
      if (!corvane::whois::SameServer(base, upper + ".")) std::abort();
      if (corvane::whois::SameServer(base, base + "x")) std::abort();
    }
  }
  return 0;
}
