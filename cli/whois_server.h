#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A WHOIS server as whois(1) users name it: HOST or HOST:PORT, an IPv6 address bare or as [V6]
// and [V6]:PORT.
namespace corvane::cli {

struct WhoisServer {
  std::string host;
  std::optional<std::int32_t> port;  // none: the port given apart, or 43
};

// The server `text` names, or why it names none (in `problem`): HOST must be what ServerProblem
// accepts, PORT 1-65535 in decimal.
struct WhoisServerReading {
  WhoisServer server;
  std::string problem;
};
WhoisServerReading ReadWhoisServer(std::string_view text);

// A port of 1-65535 in decimal, or nothing.
std::optional<std::int32_t> ReadTcpPort(std::string_view text);

// Whether two servers are the same: the host's letter case and one final dot do not count.
bool SameWhoisServer(const WhoisServer& a, const WhoisServer& b);

// HOST, or HOST:PORT ([V6]:PORT) when the port is not `usual_port`.
std::string ServerText(const WhoisServer& server, std::int32_t usual_port);

}  // namespace corvane::cli
