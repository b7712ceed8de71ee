#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace corvane {
class NSLookup;
}

// Options that several subcommands take alike, and how lookup's queries travel.
namespace corvane::cli {

// The largest count of seconds, and port, that the clients' signed 16-bit properties hold.
inline constexpr int kLargest16 = 32767;

// A port of the WHOIS or Telnet client: 1-65535.
CLI::Option* AddClientPort(CLI::App& cmd, const std::string& name, const std::string& description,
                           std::int32_t& port);
// -w,--timeout in whole seconds: 0-32767 (-w as host(1) has it; -t is dig's type).
CLI::Option* AddTimeout(CLI::App& cmd, const std::string& description, std::int16_t& seconds);
// Accepts an address or a host name (see ServerProblem); an empty or malformed one is a usage
// error, never a fall-back to a default server.
CLI::Validator ServerName();
// The same for a DNS server, which may carry its port (see DnsServerProblem).
CLI::Validator DnsServerName();

// How a query travels, today's DNS unless told otherwise: EDNS advertising 1232 bytes (DNS flag
// day 2020), a truncated answer asked again over TCP; --tcp, --no-tcp-fallback (dig's +ignore),
// --edns SIZE or --no-edns, and --dnssec (dig's +dnssec).
struct DnsTransport {
  static constexpr int kDefaultEdnsSize = 1232;
  bool tcp = false;
  bool no_tcp_fallback = false;
  int edns_size = kDefaultEdnsSize;
  bool no_edns = false;
  bool dnssec = false;
  bool recursion = true;  // RD set (+norecurse clears it)
};
void AddDnsTransport(CLI::App& cmd, DnsTransport& transport);
// Extended mode (every type and class, an undecodable answer or a refused port told at once),
// names read with dig's escapes, and the transport the options ask for.
void ApplyDnsTransport(const DnsTransport& transport, NSLookup& ns);

}  // namespace corvane::cli
