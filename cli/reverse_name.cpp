#include "reverse_name.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>

namespace corvane::cli {

std::optional<ReverseName> ReverseNameOf(const std::string& address) {
  std::array<unsigned char, sizeof(in6_addr)> bytes{};
  ReverseName reverse;
  if (inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) {
    for (std::size_t i = sizeof(in_addr); i-- > 0;) {
      reverse.name += std::to_string(bytes[i]) + ".";
    }
    reverse.name += "in-addr.arpa";
    reverse.ipv4 = true;
    return reverse;
  }
  if (inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = bytes.size(); i-- > 0;) {
      reverse.name += kHex[bytes[i] & 0x0f];
      reverse.name += '.';
      reverse.name += kHex[bytes[i] >> 4];
      reverse.name += '.';
    }
    reverse.name += "ip6.arpa";
    return reverse;
  }
  return std::nullopt;
}

}  // namespace corvane::cli
