#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Socket addresses: name resolution and the printable form.
namespace corvane::transport {

inline constexpr std::int32_t kMaxPort = 65535;

// Resolves a host name or address text and sets the port; false when it does not resolve (an
// empty name, one with a zero byte, or a port outside 0-65535 never does). IPv4 is preferred.
bool ResolveHost(std::string_view host, std::int32_t port, int socktype, sockaddr_storage& out,
                 socklen_t& out_len);

// The printable address (dotted IPv4, or IPv6 text; IPv4-mapped IPv6 shown as IPv4) and port.
std::string AddressText(const sockaddr_storage& addr);
std::int32_t AddressPort(const sockaddr_storage& addr);

// An address and port in a fixed binary form, for comparing senders without formatting them: the
// 16 bytes of the IPv6 address (IPv4 as ::ffff:a.b.c.d), then the port, most significant byte
// first. All zero for an address of another family.
using PeerKey = std::array<unsigned char, 18>;
PeerKey KeyOf(const sockaddr_storage& addr) noexcept;

// ::ffff:a.b.c.d for an IPv4 address, so a dual-stack socket can reach it.
sockaddr_in6 MapToIPv6(const sockaddr_in& v4);

}  // namespace corvane::transport
