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

// What a host text is, as far as it can be told without asking any name service.
enum class HostForm {
  kAddress,   // a literal address, parsed
  kName,      // a host name: only a lookup can tell its address
  kUnusable,  // empty, holding a zero byte, or with a port outside 0-65535: never resolves
};

// Parses a literal address (dotted IPv4, IPv6 text, and the rarer numeric forms the system
// accepts, such as "127.1" or a scoped "fe80::1%lo") into `out` with `port` set: kAddress. Never
// blocks: the common forms are parsed in place, without allocating; a name is only recognised as
// one (kName), not looked up.
HostForm ParseHost(std::string_view host, std::int32_t port, int socktype, sockaddr_storage& out,
                   socklen_t& out_len);

// Looks `name` up through the system's name services, blocking until they answer; false when it
// does not resolve. The port is set in the address found. IPv4 is preferred.
bool LookUpName(const char* name, std::int32_t port, int socktype, sockaddr_storage& out,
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
