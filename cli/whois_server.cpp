#include "whois_server.h"

#include <algorithm>
#include <charconv>

#include "server_address.h"

namespace corvane::cli {

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view WithoutFinalDot(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return host;
}

}  // namespace

std::optional<std::int32_t> ReadTcpPort(std::string_view text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int32_t port = 0;
  std::from_chars(text.data(), text.data() + text.size(), port);
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

WhoisServerReading ReadWhoisServer(std::string_view text) {
  WhoisServerReading reading;
  std::optional<std::string_view> port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      reading.problem = "a '[' without its ']'";
      return reading;
    }
    reading.server.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!IsIpv6Address(reading.server.host)) {
      reading.problem = "only an IPv6 address goes in brackets";
      return reading;
    }
    if (!rest.empty()) {
      if (rest.front() != ':') {
        reading.problem = "after ']' comes nothing or :PORT";
        return reading;
      }
      port = rest.substr(1);
    }
  } else if (const std::size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // One colon parts host and port; more make an IPv6 address.
    reading.server.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  } else {
    reading.server.host = std::string(text);
  }
  if (port) {
    reading.server.port = ReadTcpPort(*port);
    if (!reading.server.port) {
      reading.problem = "the port after the server must be 1-65535";
      return reading;
    }
  }
  reading.problem = ServerProblem(reading.server.host);
  return reading;
}

bool SameWhoisServer(const WhoisServer& a, const WhoisServer& b) {
  const std::string_view x = WithoutFinalDot(a.host), y = WithoutFinalDot(b.host);
  return a.port == b.port && x.size() == y.size() &&
         std::equal(x.begin(), x.end(), y.begin(),
                    [](char p, char q) { return Folded(p) == Folded(q); });
}

std::string ServerText(const WhoisServer& server, std::int32_t usual_port) {
  if (!server.port || *server.port == usual_port) return server.host;
  const bool v6 = server.host.find(':') != std::string::npos;
  return (v6 ? "[" + server.host + "]" : server.host) + ":" + std::to_string(*server.port);
}

}  // namespace corvane::cli
