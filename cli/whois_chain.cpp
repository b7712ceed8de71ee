#include "whois_chain.h"

namespace corvane::cli {

std::string TerminalLines(std::string_view reply) {
  std::string lines;
  lines.reserve(reply.size());
  for (std::size_t at = 0; at < reply.size();) {
    const std::size_t crlf = reply.find("\r\n", at);
    if (crlf == std::string_view::npos) {
      lines.append(reply.substr(at));
      break;
    }
    lines.append(reply.substr(at, crlf - at)).push_back('\n');
    at = crlf + 2;
  }
  return lines;
}

Printed PrintChain(const std::vector<WhoIs::Exchange>& exchanges,
                   const std::optional<WhoIs::Failure>& failure, bool last) {
  if (last) return exchanges.empty() ? Printed::kOk : Print(TerminalLines(exchanges.back().reply));
  std::vector<std::string_view> servers;
  for (const WhoIs::Exchange& exchange : exchanges) servers.push_back(exchange.server);
  // A referral that failed shows where the chain broke; a first server that failed shows nothing.
  if (failure && !exchanges.empty()) servers.push_back(failure->server);
  for (std::size_t i = 0; i < servers.size(); ++i) {
    std::string text;
    if (i > 0) text += "[Redirected to " + std::string(servers[i]) + "]\n";
    text += "[Querying " + std::string(servers[i]) + "]\n";
    if (i < exchanges.size()) {
      text += TerminalLines(exchanges[i].reply);
      // The next heading starts a line of its own, even after a reply cut short.
      if (i + 1 < servers.size() && !text.empty() && text.back() != '\n') text += '\n';
    }
    if (const Printed printed = Print(text); printed != Printed::kOk) return printed;
  }
  return Printed::kOk;
}

}  // namespace corvane::cli
