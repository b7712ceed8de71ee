// corvane whois: one WHOIS query, following the referral when asked to.
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "corvane/whois/whois.h"
#include "options.h"

namespace corvane::cli {

namespace {

struct WhoisOptions {
  std::string query;
  std::string host{WhoIs::kDefaultHost};
  std::int16_t port = WhoIs::kDefaultPort;
  std::int16_t timeout = WhoIs::kDefaultTimeout;
  bool recurse = false;
};

int RunWhois(const WhoisOptions& o) {
  return Guarded(o.host, [&] {
    WhoIs whois(o.host);
    whois.Port(o.port);
    whois.Timeout(o.timeout);
    whois.Recurse(o.recurse);
    const bool replied = whois.Query(o.query);
    std::cout << whois.Result();
    std::cout.flush();
    if (!replied) Note(o.host, "the server sent an empty reply");
    return kExitOk;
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
                "follow the \"whois server:\" referral and print that server's reply");
  return {cmd, [o] { return RunWhois(*o); }};
}

}  // namespace corvane::cli
