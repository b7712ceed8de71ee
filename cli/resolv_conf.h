#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane::cli {

// More than a resolver configuration ever holds; only this much of the file is read.
inline constexpr std::size_t kLongestResolvConf = 64 * 1024;
// The C library asks at most this many nameservers, the first lines that hold an address.
inline constexpr std::size_t kMostNameservers = 3;

// The file is the library's ResolvConfPath() (corvane/resolver/resolver.h).

// What the command takes from the file, read as the C library reads it: a keyword starts its
// line and is followed by a blank; lines starting with '#' or ';' are comments; the last
// "search" or "domain" line gives the search list.
struct ResolvConf {
  // The addresses of the first kMostNameservers "nameserver" lines whose word is an address (a
  // zone such as %lo allowed), in the file's order.
  std::vector<std::string> nameservers;
  // "nameserver" lines whose word is an address with a port after it (127.0.0.1:5401,
  // 127.0.0.1#5401, [::1]:5401), which the C library cannot use either: each as the line
  // shows it, for a warning. Any other word that is no address is skipped without one.
  std::vector<std::string> with_port;
  std::vector<std::string> search;  // the domains, without a final dot
  // "options": timeout:N (seconds a try waits, 0 counting as 1, at most 30), attempts:N (rounds
  // over the nameservers, 0 counting as 1, at most 5), ndots:N (at most 15), rotate and use-vc
  // (TCP from the start). The others mean nothing here (edns0: queries carry EDNS anyway).
  std::optional<int> timeout, attempts;
  int ndots = 1;
  bool rotate = false;
  bool use_vc = false;
};

// Only a regular file is read, and only its first kLongestResolvConf bytes, a line cut short
// there left out. Raises std::runtime_error, the reason in words, when the file cannot be read.
ResolvConf ReadResolvConf(const std::string& path);

// The names to ask, in turn, for `name` (presentation form) with the search list, as the C
// library's search does: a name with a final dot only as it is; one with at least `ndots` dots
// first as it is, then under each domain; one with fewer under each domain first, then as it
// is. Candidates longer than a name may be are left out.
std::vector<std::string> SearchNames(const std::string& name, const ResolvConf& conf);

}  // namespace corvane::cli
