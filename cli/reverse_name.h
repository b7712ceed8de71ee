#pragma once

#include <optional>
#include <string>

// The name a reverse lookup (dig's -x) asks the PTR record of.
namespace corvane::cli {

struct ReverseName {
  std::string name;  // without a final dot
  bool ipv4 = false;
};

// "d.c.b.a.in-addr.arpa" for the IPv4 address a.b.c.d (dotted decimal, four parts), the 32
// nibbles of an IPv6 address, the last one first, under "ip6.arpa"; nothing for any other text.
std::optional<ReverseName> ReverseNameOf(const std::string& address);

}  // namespace corvane::cli
