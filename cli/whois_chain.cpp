#include "whois_chain.h"

#include <unistd.h>

#include <iostream>
#include <vector>

#include "client_errors.h"
#include "commands.h"
#include "corvane/whois/whois.h"
#include "server_address.h"
#include "standard_output.h"
#include "text_escapes.h"
#include "whois_referral.h"

namespace corvane::cli {

namespace {

// A header on standard error. On a terminal it starts a line of its own even after a reply that
// did not end its last line; what a script reads is left as the server sent it.
void Header(std::string_view text, std::string_view reply_before) {
  std::cout.flush();
  if (!reply_before.empty() && reply_before.back() != '\n' && ::isatty(STDERR_FILENO) == 1) {
    std::cerr << '\n';
  }
  std::cerr << text << '\n';
}

// Says on standard error what kept an exchange's reply from being whole; true when it was whole.
bool ReportEnding(const WhoIs::Exchange& exchange, std::string_view server, std::int16_t timeout) {
  const std::string where = Shown(server);
  switch (exchange.ending) {
    case WhoIs::Ending::kClosed:
      if (!exchange.reply.empty()) return true;
      Note(where, "the server sent an empty reply");
      return false;
    case WhoIs::Ending::kTimedOut:
      Note(where, exchange.reply.empty()
                      ? "no reply within " + std::to_string(timeout) + " s"
                      : "the reply did not end within " + std::to_string(timeout) + " s");
      return false;
    case WhoIs::Ending::kCutOff:
      Note(where, "the reply was cut off at " + std::to_string(WhoIs::kMaxReply) + " bytes");
      return false;
  }
  return false;
}

}  // namespace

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

int RunWhoisChain(const std::string& query, const WhoisChain& chain) {
  const std::int32_t usual_port = *chain.first.port;
  WhoIs whois(chain.first.host);
  whois.Timeout(chain.timeout);
  whois.RefusedAtOnce(true);
  std::vector<WhoisServer> asked;
  WhoisServer server = chain.first;
  std::string last_reply;
  int status = kExitOk;
  for (int hops = 0;; ++hops) {
    const std::string shown = Shown(ServerText(server, usual_port));
    if (!chain.last) {
      if (hops > 0) Header("[Redirected to " + shown + "]", last_reply);
      Header("[Querying " + shown + "]", {});
    }
    whois.Port(*server.port);
    try {
      whois.Query(query, server.host);
    } catch (const Error& e) {
      const auto& failure = whois.LastFailure();
      if (chain.last && !last_reply.empty()) {
        // What was asked before the failure is still the last reply there is.
        if (const Printed printed = Print(TerminalLines(last_reply)); printed != Printed::kOk) {
          return printed == Printed::kReaderGone ? kExitOk : kExitFailure;
        }
      }
      ReportClientError(server.host, e, failure ? failure->system_error : 0);
      return kExitFailure;
    }
    asked.push_back(server);
    const WhoIs::Exchange& exchange = whois.Exchanges().back();
    if (!chain.last) {
      switch (Print(TerminalLines(exchange.reply))) {
        case Printed::kOk:
          break;
        case Printed::kReaderGone:
          return kExitOk;  // whoever reads took what they wanted
        case Printed::kFailed:
          return kExitFailure;  // reported once, where every command's output is checked last
      }
    }
    last_reply = exchange.reply;
    if (!ReportEnding(exchange, server.host, chain.timeout)) status = kExitFailure;
    if (!chain.recurse || exchange.reply.empty()) break;
    const std::optional<WhoisReferral> referral = NextReferral(exchange.reply);
    if (!referral) break;
    const std::string here = Shown(server.host);
    WhoisServer to{referral->host, referral->port.value_or(usual_port)};
    // Only a host name or an address is ever looked up or connected to: what else a reply holds
    // there is not sent to the name service.
    if (!ServerProblem(to.host).empty()) {
      Note(here, "refers to \"" + Shown(referral->host) + "\" (" + std::string(referral->line) +
                     "), which names no server: the chain ends here");
      break;
    }
    const std::string to_shown = Shown(ServerText(to, usual_port));
    bool repeat = false;
    for (const WhoisServer& before : asked) repeat = repeat || SameWhoisServer(before, to);
    if (repeat) {
      Note(here, "refers to " + to_shown + ", which was asked before: the chain ends here");
      break;
    }
    if (hops >= chain.max_hops) {
      Note(here, "refers to " + to_shown + ": not followed past --max-hops " +
                     std::to_string(chain.max_hops));
      break;
    }
    server = std::move(to);
  }
  if (chain.last) {
    if (const Printed printed = Print(TerminalLines(last_reply)); printed != Printed::kOk) {
      return printed == Printed::kReaderGone ? kExitOk : kExitFailure;
    }
  }
  return status;
}

}  // namespace corvane::cli
