#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::cli {

// Replaces the escapes \r, \n, \t, \\ and \xHH (two hex digits) with the bytes they stand for.
// Nothing when the text holds any other backslash sequence or ends in a lone backslash.
std::optional<std::string> Unescape(std::string_view text);

}  // namespace corvane::cli
