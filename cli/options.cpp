/*
 * Declares command-line options that several subcommands share and carries the DNS ones over to an
 * NSLookup. The options write into variables the caller passes by reference, so those must outlive
 * the parse, and the value each holds at registration is the default that help shows.
 * AddDnsTransport comes before the parse, ApplyDnsTransport after it.
 */
#include "options.h"

#include "corvane/resolver/ns_lookup.h"
#include "server_address.h"

namespace corvane::cli {

CLI::Option* AddClientPort(CLI::App& cmd, const std::string& name, const std::string& description,
                           std::int32_t& port) {
  return cmd.add_option(name, port, description + " (1-65535)")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
}

CLI::Option* AddTimeout(CLI::App& cmd, const std::string& description, std::int16_t& seconds) {
  return cmd.add_option("-w,--timeout", seconds, description)
      ->check(CLI::Range(0, kLargest16))
      ->capture_default_str();
}

CLI::Validator ServerName() {
  // CLI11 takes an empty string as acceptance and any other as the error text, so ServerProblem's
  // result passes through unchanged.
  return CLI::Validator([](const std::string& text) { return ServerProblem(text); }, "SERVER");
}

CLI::Validator DnsServerName() {
  return CLI::Validator([](const std::string& text) { return DnsServerProblem(text); }, "SERVER");
}

void AddDnsTransport(CLI::App& cmd, DnsTransport& transport) {
  cmd.add_flag("--tcp", transport.tcp, "ask over TCP from the start");
  CLI::Option* no_fallback =
      cmd.add_flag("--no-tcp-fallback", transport.no_tcp_fallback,
                   "keep a truncated answer instead of asking again over TCP (dig's +ignore)");
  CLI::Option* edns = cmd.add_option("--edns", transport.edns_size,
                                     "the UDP payload size advertised by EDNS (512-65535)")
                          ->check(CLI::Range(512, 65535))
                          ->capture_default_str();
  CLI::Option* no_edns = cmd.add_flag("--no-edns", transport.no_edns, "send no OPT record");
  CLI::Option* dnssec = cmd.add_flag("--dnssec", transport.dnssec,
                                     "set the DO bit: a signed zone sends its signatures too");
  // The size and the DO bit both travel in the OPT record that --no-edns leaves out. Only options
  // actually given conflict, so the default size does not.
  no_edns->excludes(edns)->excludes(dnssec);
  // get_option throws for an unregistered name, so --tcp must be added first.
  no_fallback->excludes(cmd.get_option("--tcp"));
}

void ApplyDnsTransport(const DnsTransport& transport, NSLookup& ns) {
  ns.AllTypes(true);
  ns.NameEscapes(true);
  ns.UseTcp(transport.tcp);
  ns.TcpFallback(!transport.no_tcp_fallback);
  // Zero cannot come from --edns, whose range starts at 512.
  ns.EdnsBufferSize(transport.no_edns ? 0 : transport.edns_size);
  ns.DnssecOk(transport.dnssec);
  ns.Recursion(transport.recursion);
}

}  // namespace corvane::cli
