#include "corvane/codec/internal/dotted_text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace corvane::codec {

std::vector<std::string_view> SplitAtDots(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

namespace {

// The decimal text of every byte value, so a part is copied rather than worked out digit by
// digit behind branches that random addresses keep mispredicting.
struct OctetText {
  char digits[3];
  std::uint8_t length;
};

constexpr std::array<OctetText, 256> kOctetTexts = [] {
  std::array<OctetText, 256> texts{};
  for (unsigned v = 0; v < 256; ++v) {
    OctetText& t = texts[v];
    if (v >= 100) t.digits[t.length++] = static_cast<char>('0' + v / 100);
    if (v >= 10) t.digits[t.length++] = static_cast<char>('0' + v / 10 % 10);
    t.digits[t.length++] = static_cast<char>('0' + v % 10);
  }
  return texts;
}();

}  // namespace

void AppendDottedQuad(std::string& out, const unsigned char* octets) {
  char text[16];
  char* end = text;
  for (int i = 0; i < 4; ++i) {
    const OctetText& part = kOctetTexts[octets[i]];
    std::memcpy(end, part.digits, sizeof part.digits);
    end += part.length;
    *end++ = '.';
  }
  out.append(text, end - 1);  // without the last dot
}

}  // namespace corvane::codec
