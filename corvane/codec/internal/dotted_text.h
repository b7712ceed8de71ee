#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::codec {

// The pieces of a dotted text (an address "x.x.x.x"): every stretch between dots is a piece,
// empty ones included; the empty text has no pieces at all.
std::vector<std::string_view> SplitAtDots(std::string_view text);

// Appends four address bytes in dotted decimal ("192.0.2.1"), made in a buffer of its own and
// appended at once, so the text grows once rather than part by part.
void AppendDottedQuad(std::string& out, const unsigned char* octets);

}  // namespace corvane::codec
