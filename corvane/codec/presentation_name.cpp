/*
 * Turns the written form of a domain name into wire form in one pass over the text. A length byte
 * is reserved ahead of each label and patched once the label's end is found, because the length is
 * not known until then. Malformed input yields nullopt, not a partial name.
 */
#include "corvane/codec/presentation_name.h"

#include <cstddef>

namespace corvane {

namespace {

constexpr std::size_t kLongestLabel = 63;
constexpr std::size_t kLongestName = 255;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> WireNameFromPresentation(std::string_view text) {
  if (text.empty() || text == ".") return std::string(1, '\0');

  std::string wire;
  // Plain text grows by at most two bytes, the first length byte and the root: "a.b" becomes 01 61
  // 01 62 00. Escapes only make the result shorter.
  wire.reserve(text.size() + 2);
  // Where the length byte of the label being read sits; filled in when the label ends.
  std::size_t length_at = 0;
  wire.push_back('\0');
  const auto end_label = [&]() {
    // The length byte itself is not counted: "ab" at length_at 0 leaves three bytes, so 3 - 0 - 1
    // = 2.
    const std::size_t length = wire.size() - length_at - 1;
    if (length == 0 || length > kLongestLabel) return false;
    wire[length_at] = static_cast<char>(length);
    return true;
  };

  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '.') {
      if (!end_label()) return std::nullopt;
      ++at;
      if (at == text.size()) {  // the one final dot: the root follows
        wire.push_back('\0');
        return wire.size() <= kLongestName ? std::optional<std::string>(std::move(wire))
                                           : std::nullopt;
      }
      length_at = wire.size();
      wire.push_back('\0');
    } else if (c != '\\') {
      wire.push_back(c);
      ++at;
    } else if (at + 1 == text.size()) {
      return std::nullopt;  // a lone backslash escapes nothing
    } else if (!IsDigit(text[at + 1])) {
      wire.push_back(text[at + 1]);
      at += 2;
    } else {
      if (at + 3 >= text.size()) return std::nullopt;  // \DDD takes three digits
      if (!IsDigit(text[at + 2]) || !IsDigit(text[at + 3])) return std::nullopt;
      const int value =
          (text[at + 1] - '0') * 100 + (text[at + 2] - '0') * 10 + (text[at + 3] - '0');
      if (value > 255) return std::nullopt;
      // An escaped byte skips the separator test, so "\046" stores a dot inside the label.
      wire.push_back(static_cast<char>(value));
      at += 4;
    }
  }
  if (!end_label()) return std::nullopt;
  wire.push_back('\0');
  if (wire.size() > kLongestName) return std::nullopt;
  return wire;
}

}  // namespace corvane
