#include "server_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>

namespace corvane::cli {

namespace {

constexpr std::size_t kLongestHostName = 253;
constexpr std::size_t kLongestLabel = 63;

bool IsHostNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool AllDigits(std::string_view label) {
  for (const char c : label) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsHostName(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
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
  return !AllDigits(last);
}

}  // namespace

bool IsAddress(const std::string& text) {
  std::array<unsigned char, sizeof(in6_addr)> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return true;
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

std::string ServerProblem(const std::string& text) {
  if (text.empty()) return "an empty text names no server";
  if (IsAddress(text) || IsHostName(text)) return {};
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) return "the server holds a control byte or a byte above 126";
  }
  return "\"" + text + "\" is neither an address nor a host name";
}

}  // namespace corvane::cli
