#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::cli {

// Replaces the escapes \r, \n, \t, \\ and \xHH (two hex digits) with the bytes they stand for.
// Nothing when the text holds any other backslash sequence or ends in a lone backslash.
std::optional<std::string> Unescape(std::string_view text);

// The other way, for the command's own messages: printable ASCII as it is, a backslash as \\ and
// every other byte (control bytes such as ESC, DEL, bytes above 126) as \xHH, so that Unescape
// gives the text back. Text that came from the network (a host named in a reply) can thus never
// move the cursor, clear the screen or pass for another line.
std::string Shown(std::string_view text);

}  // namespace corvane::cli
