/*
 * Wraps the resolver's reverse names and tells IPv4 from IPv6 by the name's ending.
 */
#include "reverse_name.h"

#include "corvane/resolver/reverse_names.h"

namespace corvane::cli {

std::optional<ReverseName> ReverseNameOf(const std::string& address) {
  std::optional<std::string> name = resolver::ReverseLookupName(address);
  if (!name) return std::nullopt;
  // Read before the move below empties name.
  const bool ipv4 = name->ends_with("in-addr.arpa");
  return ReverseName{std::move(*name), ipv4};
}

}  // namespace corvane::cli
