#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/export.h"

// Domain names in wire form, label by label. The library hands names out as dotted text, in which
// a dot inside a label cannot be told from the dot between two labels; printing a name exactly
// takes its labels. Both functions walk names by the rule every check of the library applies: a
// label's first byte is a length of 1-63, the root (0) or a compression pointer (0xC0-0xFF);
// 0x40-0xBF, the retired extended label types, are refused.
namespace corvane {

// The labels of the name that starts at `at` in `bytes`, compression pointers followed into
// `message` (the whole DNS message; it may be `bytes`). Nothing when the name runs past the end
// of what holds it, uses a label type other than a length or a pointer, points outside the
// message, loops, or is longer than 255 bytes.
CORVANE_EXPORT std::optional<std::vector<std::string>> WireNameLabels(std::string_view bytes,
                                                                      std::size_t at,
                                                                      std::string_view message);

// Where the name that starts at `at` in `bytes` ends there: after its root label or after its
// first compression pointer. Nothing when it runs past the end of `bytes` first, or uses a label
// type other than a length or a pointer.
CORVANE_EXPORT std::optional<std::size_t> WireNameEnd(std::string_view bytes, std::size_t at);

}  // namespace corvane
