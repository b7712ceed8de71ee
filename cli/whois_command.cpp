// corvane whois: one WHOIS query, as Debian's whois(1) takes it, following the referral chain
// from IANA's server to the registry's and the registrar's, every reply printed.
#include <cstdlib>
#include <memory>
#include <string>

#include "commands.h"
#include "corvane/whois/whois.h"
#include "options.h"
#include "whois_chain.h"
#include "whois_server.h"

namespace corvane::cli {

namespace {

// The server asked first when no --host is given, and the variable that names another (a test's
// loopback server, a registry of one's own).
constexpr const char* kFirstHost = "whois.iana.org";
constexpr const char* kFirstHostVariable = "CORVANE_WHOIS_HOST";

struct WhoisOptions {
  std::string query;
  std::string host;
  std::int32_t port = WhoIs::kDefaultPort;
  std::int16_t timeout = WhoIs::kDefaultTimeout;
  bool no_recurse = false;
  bool recurse = false;  // -r, taken for the scripts of earlier versions: the default now
  int max_hops = WhoisChain{}.max_hops;
  bool last = false;
};

// The first server: --host, else $CORVANE_WHOIS_HOST, else IANA's; its port from HOST:PORT,
// else --port, else 43.
WhoisServer FirstServer(const CLI::App& cmd, const WhoisOptions& o) {
  std::string text = o.host, from = "--host";
  if (cmd.count("--host") == 0) {
    const char* variable = std::getenv(kFirstHostVariable);
    text = variable != nullptr ? variable : kFirstHost;
    from = kFirstHostVariable;
  }
  WhoisServerReading reading = ReadWhoisServer(text);
  if (!reading.problem.empty()) throw UsageError(from + ": " + reading.problem);
  if (reading.server.port && cmd.count("--port") > 0) {
    throw UsageError(from + ": the port is given twice, after the server and as --port");
  }
  if (!reading.server.port) reading.server.port = o.port;
  return reading.server;
}

}  // namespace

Command AddWhois(CLI::App& app) {
  auto o = std::make_shared<WhoisOptions>();
  CLI::App* cmd = app.add_subcommand("whois", "Ask a WHOIS server about a name.");
  // -h is the server, as whois(1) has it; only --help prints the help.
  cmd->set_help_flag("--help", "Print this help message and exit");
  cmd->footer(
      "Without --host, whois.iana.org is asked first (or the server that CORVANE_WHOIS_HOST\n"
      "names), and each referral is followed: 'refer:', 'whois server:' (as in 'Registrar\n"
      "WHOIS Server:') and 'ReferralServer: whois://HOST[:PORT]'. Replies go to standard\n"
      "output; the [Querying SERVER] and [Redirected to SERVER] lines to standard error.");
  cmd->add_option("QUERY", o->query, "the text to ask about")->required();
  cmd->add_option("-h,-H,--host", o->host,
                  "WHOIS server, HOST or HOST:PORT ([V6]:PORT); default whois.iana.org");
  AddClientPort(*cmd, "-p,--port", "server port, for referrals too", o->port);
  AddTimeout(*cmd, "seconds allowed for connecting, and again for the reply", o->timeout);
  CLI::Option* no_recurse = cmd->add_flag("--no-recurse,--no-recursion", o->no_recurse,
                                          "ask only the first server; do not follow its referral");
  cmd->add_flag("-r,--recurse", o->recurse, "follow the referrals (the default)")
      ->excludes(no_recurse);
  cmd->add_option("--max-hops", o->max_hops, "the most referrals followed")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  cmd->add_flag("--last", o->last, "print only the reply of the last server asked");
  return {cmd, [o, cmd] {
            WhoisChain chain;
            chain.first = FirstServer(*cmd, *o);
            chain.timeout = o->timeout;
            chain.recurse = !o->no_recurse;
            chain.max_hops = o->max_hops;
            chain.last = o->last;
            // The chain reports the library's errors itself, with the server each concerns;
            // anything else is reported as every command reports it.
            return Guarded(chain.first.host, [&] { return RunWhoisChain(o->query, chain); });
          }};
}

}  // namespace corvane::cli
