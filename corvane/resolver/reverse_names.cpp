/*
 * Turns a textual IP address into the name to query for its PTR record, trying IPv4 first, then
 * IPv6, and returning nothing for text that parses as neither.
 */
#include "corvane/resolver/reverse_names.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstddef>

namespace corvane::resolver {

std::optional<std::string> ReverseLookupName(std::string_view address) {
  // inet_pton reads a terminated string; no address is this long, so longer text is a name.
  constexpr std::size_t kLongestAddress = 64;
  if (address.size() >= kLongestAddress) return std::nullopt;
  std::array<char, kLongestAddress> terminated{};
  address.copy(terminated.data(), address.size());

  std::array<unsigned char, sizeof(in6_addr)> bytes{};
  std::string name;
  if (inet_pton(AF_INET, terminated.data(), bytes.data()) == 1) {
    for (std::size_t i = sizeof(in_addr); i-- > 0;) name += std::to_string(bytes[i]) + ".";
    return name + "in-addr.arpa";
  }
  if (inet_pton(AF_INET6, terminated.data(), bytes.data()) == 1) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = bytes.size(); i-- > 0;) {
      // The low nibble goes first because the nibbles are reversed too: byte 0x2a gives "a.2.".
      name += kHex[bytes[i] & 0x0f];
      name += '.';
      name += kHex[bytes[i] >> 4];
      name += '.';
    }
    return name + "ip6.arpa";
  }
  return std::nullopt;
}

}  // namespace corvane::resolver
