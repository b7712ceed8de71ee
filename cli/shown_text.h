#pragma once

#include <string>
#include <string_view>

namespace corvane::cli {

// `text` as the command's own messages show it: printable ASCII as it is, a backslash as \\ and
// every other byte (control bytes such as ESC, DEL, bytes above 126) as \xHH, the escapes that
// `telnet --send` reads. Text that came from the network (a host named in a reply) can thus
// never move the cursor, clear the screen or pass for another line.
std::string Shown(std::string_view text);

}  // namespace corvane::cli
