// corvane whois: one WHOIS query, following the referrals when asked to, every reply printed.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "corvane/whois/whois.h"
#include "options.h"
#include "standard_output.h"
#include "whois_chain.h"

namespace corvane::cli {

namespace {

struct WhoisOptions {
  std::string query;
  std::string host{WhoIs::kDefaultHost};
  std::int16_t port = WhoIs::kDefaultPort;
  std::int16_t timeout = WhoIs::kDefaultTimeout;
  bool recurse = false;
  bool last = false;
};

// Says on standard error what kept an exchange's reply from being whole; true when it was whole.
bool ReportEnding(const WhoIs::Exchange& exchange, std::int16_t timeout) {
  switch (exchange.ending) {
    case WhoIs::Ending::kClosed:
      if (!exchange.reply.empty()) return true;
      Note(exchange.server, "the server sent an empty reply");
      return false;
    case WhoIs::Ending::kTimedOut:
      Note(exchange.server, exchange.reply.empty()
                                ? "no reply within " + std::to_string(timeout) + " s"
                                : "the reply did not end within " + std::to_string(timeout) + " s");
      return false;
    case WhoIs::Ending::kCutOff:
      Note(exchange.server,
           "the reply was cut off at " + std::to_string(WhoIs::kMaxReply) + " bytes");
      return false;
  }
  return false;
}

int RunWhois(const WhoisOptions& o) {
  return Guarded(o.host, [&] {
    WhoIs whois(o.host);
    whois.Port(o.port);
    whois.Timeout(o.timeout);
    whois.Recurse(o.recurse);
    // A failed referral still leaves the replies before it to print; its error comes after them.
    try {
      whois.Query(o.query);
    } catch (const Error&) {
      if (!whois.LastFailure()) throw;
    }
    const Printed printed = PrintChain(whois.Exchanges(), whois.LastFailure(), o.last);
    if (printed == Printed::kReaderGone) return kExitOk;
    // A write error is reported once, where every command's output is checked last.
    int status = printed == Printed::kFailed ? kExitFailure : kExitOk;
    for (const WhoIs::Exchange& exchange : whois.Exchanges()) {
      if (!ReportEnding(exchange, o.timeout)) status = kExitFailure;
    }
    if (const auto& failure = whois.LastFailure()) {
      ReportError(failure->server, failure->error);
      status = kExitFailure;
    }
    return status;
  });
}

}  // namespace

Command AddWhois(CLI::App& app) {
  auto o = std::make_shared<WhoisOptions>();
  CLI::App* cmd = app.add_subcommand("whois", "Ask a WHOIS server about a name.");
  cmd->add_option("QUERY", o->query, "the text to ask about")->required();
  cmd->add_option("-H,--host", o->host, "WHOIS server")->check(ServerName())->capture_default_str();
  AddClientPort(*cmd, "-p,--port", "server port", o->port);
  AddTimeout(*cmd, "seconds allowed for connecting, and again for the reply", o->timeout);
  cmd->add_flag("-r,--recurse", o->recurse,
                "follow the \"whois server:\" referrals, printing each server's reply");
  cmd->add_flag("--last", o->last, "print only the reply of the last server asked");
  return {cmd, [o] { return RunWhois(*o); }};
}

}  // namespace corvane::cli
