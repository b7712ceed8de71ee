#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::cli {

// More than a resolver configuration ever holds; only this much of the file is read.
inline constexpr std::size_t kLongestResolvConf = 64 * 1024;

// The system resolver's configuration. CORVANE_RESOLV_CONF names another file; a testing aid,
// so tests never reach the machine's own server.
std::string ResolvConfPath();

// The addresses of the "nameserver" lines whose address reads as one (the C library skips the
// others too), in the file's order; none when no line does. Only a regular file is read, and only
// its first kLongestResolvConf bytes, a line cut short there left out. Raises std::runtime_error,
// the reason in words, when the file cannot be read.
std::vector<std::string> Nameservers(const std::string& path);

}  // namespace corvane::cli
