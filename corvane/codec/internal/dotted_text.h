#pragma once

#include <string_view>
#include <vector>

namespace corvane::codec {

// The pieces of a dotted text (an address "x.x.x.x"): every stretch between dots is a piece,
// empty ones included; the empty text has no pieces at all.
std::vector<std::string_view> SplitAtDots(std::string_view text);

}  // namespace corvane::codec
