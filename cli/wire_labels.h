#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The labels of a domain name in wire form. The library hands names out as dotted text, in which
// a dot inside a label cannot be told from the dot between two labels; printing a name exactly
// takes its labels.
namespace corvane::cli {

// The labels of the name that starts at `at` in `bytes`, compression pointers followed into
// `message` (the whole DNS message). Nothing when the name runs past the end of what holds it,
// uses a label type other than a length or a pointer, or its pointers loop.
std::optional<std::vector<std::string>> WireLabels(std::string_view bytes, std::size_t at,
                                                   std::string_view message);

// Where the name that starts at `at` in `bytes` ends there: after its root label or after its
// first compression pointer. Nothing when it runs past the end of `bytes` first.
std::optional<std::size_t> WireNameEnd(std::string_view bytes, std::size_t at);

}  // namespace corvane::cli
