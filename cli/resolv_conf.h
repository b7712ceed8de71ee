#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::cli {

// More than a resolver configuration ever holds; only this much of the file is read.
inline constexpr std::size_t kLongestResolvConf = 64 * 1024;

// The system resolver's configuration. CORVANE_RESOLV_CONF names another file; a testing aid,
// so tests never reach the machine's own server.
std::string ResolvConfPath();

// The address of the first "nameserver" line whose address reads as one (the C library skips
// the others too); nothing when no line does. Only a regular file is read, and only its first
// kLongestResolvConf bytes, a line cut short there left out. Raises std::runtime_error, the
// reason in words, when the file cannot be read.
std::optional<std::string> FirstNameserver(const std::string& path);

}  // namespace corvane::cli
