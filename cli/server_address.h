#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the command accepts as the server to talk to. Anything else is refused before a socket
// is made: an empty server must never come to mean "the default one", and a mistyped address
// must not be taken for a host name and sent to the machine's resolver.
namespace corvane::cli {

// An IPv4 address in dotted decimal (four parts, no leading zeros) or an IPv6 address (a zone
// such as %lo allowed).
bool IsAddress(const std::string& text);
// An IPv6 address (a zone allowed), the only kind that goes in brackets.
bool IsIpv6Address(const std::string& text);

// Whether every byte is printable ASCII (32-126), so the text may be quoted in a message without
// a terminal acting on it.
bool IsPrintableAscii(std::string_view text);

// Why `text` names no server, or nothing when it does: an address, or a host name of letters,
// digits, hyphens and underscores in labels of 1-63 bytes (none starting or ending with a
// hyphen), at most 253 bytes with an optional final dot, its last label not all digits (that
// would be an address gone wrong, such as 192.0.2 or 192.0.2.256).
std::string ServerProblem(const std::string& text);

// A DNS server as dig users write it: HOST or HOST#PORT, where HOST is what ServerProblem
// accepts, and an IPv6 address also as [V6], [V6]:PORT or [V6]#PORT. PORT is 1-65535 in decimal.
struct DnsServer {
  std::string host;
  std::optional<std::uint16_t> port;  // none: the port given apart, or 53
};

// Why `text` names no DNS server in one of those forms, or nothing when it does.
std::string DnsServerProblem(std::string_view text);
// The host and port of a text that DnsServerProblem accepts.
DnsServer ReadDnsServer(std::string_view text);

}  // namespace corvane::cli
