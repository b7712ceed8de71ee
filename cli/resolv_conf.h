#pragma once

#include <optional>
#include <string>

namespace corvane::cli {

// The system resolver's configuration. CORVANE_RESOLV_CONF names another file; a testing aid,
// so tests never reach the machine's own server.
std::string ResolvConfPath();

// The address of the first "nameserver" line of the file; nothing when the file cannot be read
// or names no server.
std::optional<std::string> FirstNameserver(const std::string& path);

}  // namespace corvane::cli
