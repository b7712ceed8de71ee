#include "corvane/codec/internal/dotted_text.h"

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

void AppendDottedQuad(std::string& out, const unsigned char* octets) {
  char text[16];
  char* end = text;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) *end++ = '.';
    const unsigned octet = octets[i];
    if (octet >= 100) *end++ = static_cast<char>('0' + octet / 100);
    if (octet >= 10) *end++ = static_cast<char>('0' + octet / 10 % 10);
    *end++ = static_cast<char>('0' + octet % 10);
  }
  out.append(text, end);
}

}  // namespace corvane::codec
