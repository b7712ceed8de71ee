#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

// Options that several subcommands take alike.
namespace corvane::cli {

// The largest count of seconds, and port, that the clients' signed 16-bit properties hold.
inline constexpr int kLargest16 = 32767;

// A port of the WHOIS or Telnet client (their Port is signed 16-bit): 1-32767.
CLI::Option* AddClientPort(CLI::App& cmd, const std::string& name, const std::string& description,
                           std::int16_t& port);
// -w,--timeout in whole seconds: 0-32767 (-w as host(1) has it; -t is dig's type).
CLI::Option* AddTimeout(CLI::App& cmd, const std::string& description, std::int16_t& seconds);
// Accepts an address or a host name (see ServerProblem); an empty or malformed one is a usage
// error, never a fall-back to a default server.
CLI::Validator ServerName();
// The same for a DNS server, which may carry its port (see DnsServerProblem).
CLI::Validator DnsServerName();

}  // namespace corvane::cli
