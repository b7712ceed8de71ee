// corvane lookup: one query to a DNS server, in the resolver's simple or object mode, with the
// server, type, class and reverse address given as dig takes them. The resolver runs in extended
// mode, with EDNS and the fallback to TCP unless the options say otherwise.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch_lookup.h"
#include "commands.h"
#include "corvane/codec/presentation_name.h"
#include "corvane/codec/record_types.h"
#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/message_decoder.h"
#include "corvane/resolver/ns_lookup.h"
#include "json_output.h"
#include "lookup_outcome.h"
#include "message_view.h"
#include "mnemonics.h"
#include "options.h"
#include "record_text.h"
#include "resolv_conf.h"
#include "reverse_name.h"
#include "server_address.h"
#include "simple_result.h"

namespace corvane::cli {

namespace {

constexpr std::uint16_t kDnsPort = 53;
// Extended mode asks every TYPE and CLASS of the wire.
constexpr int kFirstCode = 1, kLastCode = 65535;

struct LookupOptions {
  std::vector<std::string> words;        // the name and an @SERVER, in any order
  CLI::Option* server_option = nullptr;  // given or not, whatever its text
  std::string server;
  CLI::Option* port_option = nullptr;
  std::uint16_t port = kDnsPort;
  std::int16_t timeout = 5;
  CLI::Option* reverse_option = nullptr;
  std::string reverse;
  std::string type;
  std::string klass;
  bool records = false;
  bool json = false;
  DnsTransport transport;
  // Batch mode.
  CLI::Option* file_option = nullptr;
  std::string file;
  std::size_t parallel = resolver::BulkOptions{}.window;
  bool unordered = false;
  int tries = resolver::BulkOptions{}.tries;
};

// What to ask and how to show it, read from the options once they are parsed.
struct Request {
  std::string criteria;  // what Query is given
  bool object_mode = false;
  std::int16_t type = codec::kTypeA;  // object mode only
  std::int16_t klass = codec::kClassIN;
  bool print_records = false;  // the sections as dig prints them, not the simple answers
  // Each with its port, asked in turn while they do not answer.
  std::vector<DnsServer> servers;
};

// A validator that accepts what `parse` reads and the resolver can ask for.
template <class Parse>
CLI::Validator AskableValidator(std::string what, std::string label, Parse parse, int first,
                                int last) {
  return CLI::Validator(
      [what, parse, first, last](std::string& text) -> std::string {
        const std::optional<std::uint16_t> value = parse(text);
        if (!value) return "unknown " + what + " " + text;
        if (what == "type") {
          if (const std::optional<std::string> why = UnaskableType(*value)) {
            return "type " + text + " " + *why;
          }
        }
        if (*value < first || *value > last) {
          return what + " " + text + " cannot be asked (the resolver asks " +
                 std::to_string(first) + "-" + std::to_string(last) + ")";
        }
        return {};
      },
      label);
}

// The server given, as --server or as an @SERVER word, or else every nameserver line of the
// resolver configuration. Only a server that is not given at all falls back to that file.
std::vector<DnsServer> ServersToAsk(const LookupOptions& o, const std::vector<std::string>& at) {
  std::vector<std::string> given = at;
  if (o.server_option->count() > 0) given.insert(given.begin(), o.server);
  if (given.size() > 1) throw UsageError("one server only: --server or @SERVER, once");
  const bool port_given = o.port_option->count() > 0;
  if (!given.empty()) {
    DnsServer server = ReadDnsServer(given.front());
    if (server.port && port_given) {
      throw UsageError("the port is given twice: after the server and with --port");
    }
    if (!server.port) server.port = o.port;
    return {server};
  }
  const std::string path = ResolvConfPath();
  std::vector<std::string> nameservers;
  try {
    nameservers = Nameservers(path);
  } catch (const std::runtime_error& e) {
    throw UsageError(path + ": " + e.what() + ", so no nameserver line; give --server");
  }
  if (nameservers.empty()) throw UsageError(path + ": no nameserver line; give --server");
  std::vector<DnsServer> servers;
  for (std::string& address : nameservers) servers.push_back({std::move(address), o.port});
  return servers;
}

Request ReadRequest(const LookupOptions& o) {
  std::vector<std::string> names, at;
  for (const std::string& word : o.words) {
    if (word.empty() || word.front() != '@') {
      names.push_back(word);
      continue;
    }
    const std::string problem = DnsServerProblem(std::string_view(word).substr(1));
    if (!problem.empty()) throw UsageError("@SERVER: " + problem);
    at.push_back(word.substr(1));
  }
  const bool reverse = o.reverse_option->count() > 0;
  if (names.size() > (reverse ? 0U : 1U) || (names.empty() && !reverse)) {
    throw UsageError(reverse ? "-x takes the place of NAME: give one of them"
                             : "one NAME to look up, and at most one @SERVER");
  }

  Request r;
  r.servers = ServersToAsk(o, at);
  r.print_records = o.records || !o.type.empty() || !o.klass.empty();
  r.object_mode = r.print_records;
  if (!o.type.empty()) r.type = static_cast<std::int16_t>(*ParseType(o.type));
  if (!o.klass.empty()) r.klass = static_cast<std::int16_t>(*ParseClass(o.klass));
  if (!reverse) {
    // Read with dig's escapes, as the command prints names, so every printed name can be asked.
    r.criteria = names.front();
    if (!WireNameFromPresentation(r.criteria)) {
      throw UsageError(
          "NAME: " + (IsPrintableAscii(r.criteria) ? "\"" + r.criteria + "\"" : std::string("it")) +
          " is no domain name (an empty label, a label over 63 bytes, a name over 255 bytes, or "
          "a bad escape)");
    }
    return r;
  }
  const std::optional<ReverseName> name = ReverseNameOf(o.reverse);
  if (!name) {
    throw UsageError(IsPrintableAscii(o.reverse)
                         ? "-x: \"" + o.reverse + "\" is neither an IPv4 nor an IPv6 address"
                         : "-x: the address holds a control byte or a byte above 126");
  }
  if (o.type.empty()) r.type = codec::kTypePTR;
  // Simple mode asks the PTR record of an address itself (extended mode reverses IPv6 as well);
  // object mode asks the reverse name.
  r.criteria = r.object_mode ? name->name : o.reverse;
  return r;
}

std::string Where(const DnsServer& server) {
  return server.host + "#" + std::to_string(*server.port);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) line += (line.empty() ? "" : ",") + item;
  return line;
}

// One query to one server; the exit status its answer comes to.
int Ask(const LookupOptions& o, const Request& r, const DnsServer& server) {
  NSLookup ns;
  ns.Server(server.host);
  ns.ServerPort(*server.port);
  ns.Timeout(o.timeout);
  ApplyDnsTransport(o.transport, ns);
  if (r.object_mode) {
    ns.SimpleResults(false);
    ns.QueryType(r.type);
    ns.QueryClass(r.klass);
  }
  try {
    ns.Query(r.criteria);
  } catch (const Error& e) {
    const std::optional<Error>& undecodable = ns.LastDecodeError();
    if (!undecodable || undecodable->number() != e.number() ||
        undecodable->description() != e.description()) {
      throw;
    }
    // Told as what it is: an answer came, and it is no DNS message the decoder takes.
    std::cout.flush();
    Note(server.host, "answer from " + Where(server) + " could not be decoded: " + e.description() +
                          " (error " + std::to_string(e.number()) + ")");
    return kExitFailure;
  }
  // The results alone cannot tell a failure from an empty answer; the answer's header can.
  const MessageView view = ViewMessage(ns.AnswerDatagram(), DecodeOptions{.all_types = true});
  const std::string asked =
      TypeName(view.question ? view.question->type : static_cast<std::uint16_t>(r.type));

  const std::vector<std::string> answers = SimpleAnswers(view, kPresentedName);
  const TruncatedAnswer truncated = o.transport.tcp               ? TruncatedAnswer::kOverTcp
                                    : o.transport.no_tcp_fallback ? TruncatedAnswer::kNotFollowed
                                                                  : TruncatedAnswer::kTcpFailed;
  const LookupOutcome outcome = JudgeAnswer(
      *view.header, r.print_records ? !view.answer.empty() : !answers.empty(), asked, truncated);
  if (r.print_records && o.json) {
    Json j = {{"server", Where(server)}};
    j.update(MessageJson(view));
    std::cout << JsonText(j) << '\n';
  } else if (r.print_records) {
    // The answer shown is to a second query, without OPT: said first, as dig says its warnings.
    if (const std::uint8_t refused = ns.EdnsRefusal(); refused != 0) {
      std::cout << ";; EDNS refused (" << RcodeName(refused) << "): asked again without OPT\n";
    }
    PrintMessage(std::cout, view);
    std::cout << "\n;; SERVER: " << Where(server) << '\n';
  } else if (o.json) {
    const std::string result = Joined(SimpleAnswers(view, kListedName));
    const Json j = {{"server", Where(server)},
                    {"status", RcodeName(static_cast<std::uint16_t>(view.header->RCODE()))},
                    {"header", HeaderJson(*view.header)},
                    {"answers", answers},
                    {"result", result.empty() ? std::string(kNonExistentDomain) : result}};
    std::cout << JsonText(j) << '\n';
  } else {
    for (const std::string& answer : answers) std::cout << answer << '\n';
  }
  std::cout.flush();
  if (const std::uint8_t refused = ns.EdnsRefusal(); refused != 0 && !r.print_records) {
    Note(server.host, "EDNS refused (" + RcodeName(refused) + "): asked again without OPT");
  }
  for (const std::string& note : outcome.notes) Note(server.host, note);
  return outcome.status;
}

bool Is(const Error& e, const ErrorCode& code) {
  return e.number() == code.number && e.description() == code.description;
}

// No reply: the Timeout passed, or the server's port turned the query away.
std::optional<std::string> NoReply(const Error& e) {
  if (Is(e, errors::kTimeoutExpired)) return "TIMEOUT";
  if (Is(e, errors::kPortRefused)) return "UNREACHABLE";
  return std::nullopt;
}

// Every server given (--server and each @SERVER), or every nameserver of the configuration.
std::vector<resolver::BulkServer> BatchServers(const LookupOptions& o,
                                               const std::vector<std::string>& at) {
  std::vector<std::string> given = at;
  if (o.server_option->count() > 0) given.insert(given.begin(), o.server);
  const bool port_given = o.port_option->count() > 0;
  std::vector<resolver::BulkServer> servers;
  for (const std::string& text : given) {
    DnsServer server = ReadDnsServer(text);
    if (!IsAddress(server.host)) {
      throw UsageError("-f asks servers given by address only, not " + server.host);
    }
    if (server.port && port_given) {
      throw UsageError("the port is given twice: after the server and with --port");
    }
    servers.push_back({server.host, server.port.value_or(o.port)});
  }
  if (!servers.empty()) return servers;
  for (const DnsServer& server : ServersToAsk(o, {})) {
    servers.push_back({server.host, *server.port});
  }
  return servers;
}

BatchRequest ReadBatchRequest(const LookupOptions& o) {
  std::vector<std::string> at;
  for (const std::string& word : o.words) {
    if (word.empty() || word.front() != '@') {
      throw UsageError("-f takes the place of NAME: the names are the lines of the file");
    }
    const std::string problem = DnsServerProblem(std::string_view(word).substr(1));
    if (!problem.empty()) throw UsageError("@SERVER: " + problem);
    at.push_back(word.substr(1));
  }
  BatchRequest r;
  r.file = o.file;
  r.object_mode = o.records || !o.type.empty() || !o.klass.empty();
  r.format = o.json ? BatchFormat::kJsonLines
                    : (r.object_mode ? BatchFormat::kObject : BatchFormat::kSimple);
  r.defaults.simple_mode = !r.object_mode;
  if (!o.type.empty()) r.defaults.type = *ParseType(o.type);
  if (!o.klass.empty()) r.defaults.klass = *ParseClass(o.klass);
  resolver::BulkOptions& bulk = r.bulk;
  bulk.servers = BatchServers(o, at);
  bulk.window = o.parallel;
  bulk.tries = o.tries;
  // A name's first try has to wait for something: 0 would give up before any answer can come.
  if (o.timeout < 1) throw UsageError("-f: --timeout is at least 1 second, the first try's wait");
  constexpr int kMillisecondsPerSecond = 1000;
  bulk.first_timeout_ms = o.timeout * kMillisecondsPerSecond;
  bulk.edns_buffer_size =
      o.transport.no_edns ? 0 : static_cast<std::uint16_t>(o.transport.edns_size);
  bulk.dnssec_ok = o.transport.dnssec;
  bulk.tcp_fallback = !o.transport.no_tcp_fallback;
  bulk.ordered = !o.unordered;
  return r;
}

int RunLookup(const LookupOptions& o) {
  if (o.file_option->count() > 0) {
    const BatchRequest batch = ReadBatchRequest(o);
    return Guarded("lookup", [&] { return RunBatch(batch); });
  }
  const Request r = ReadRequest(o);
  std::optional<std::string> no_reply;
  for (const DnsServer& server : r.servers) {
    no_reply.reset();
    const int status = Guarded(server.host, [&] {
      try {
        return Ask(o, r, server);
      } catch (const Error& e) {
        no_reply = NoReply(e);
        throw;
      }
    });
    // A server that does not answer passes the question on to the next one; any answer, and
    // any other failure, is the outcome.
    if (!no_reply) return status;
  }
  if (o.json) {
    std::cout << JsonText({{"server", Where(r.servers.back())}, {"status", *no_reply}}) << '\n';
  }
  return kExitNoReply;
}

}  // namespace

Command AddLookup(CLI::App& app) {
  auto o = std::make_shared<LookupOptions>();
  CLI::App* cmd = app.add_subcommand("lookup", "Ask a DNS server about a name.");
  cmd->footer(
      "Simple mode (no --type, --class or --records) prints the addresses of a name, or the\n"
      "host names of an address, one a line. Object mode prints the records of every section\n"
      "as dig does. SERVER is an address or host name, with #PORT after it, or [IPv6]:PORT.\n"
      "Queries carry EDNS (1232 bytes) and a truncated answer is asked again over TCP,\n"
      "unless --no-edns or --no-tcp-fallback say otherwise.\n"
      "Exit status: 0 records, 1 error, 2 usage, 3 no such name, 4 no records of the type,\n"
      "5 another error status from the server, 9 no reply.\n"
      "With -f FILE (- for standard input), batch mode: a line is NAME or NAME TYPE, and each\n"
      "name's result goes to standard output with its status (NAME<TAB>STATUS<TAB>ANSWERS,\n"
      "';; NAME STATUS' and its records, or JSON Lines); exit status 0 when every name got a\n"
      "reply, 9 when some got none, otherwise 1 when some line was no name.");
  cmd->add_option("NAME", o->words,
                  "the name (or, in simple mode, a dotted address), and @SERVER, in any order");
  o->server_option = cmd->add_option("-s,--server", o->server,
                                     "server (default: each nameserver of /etc/resolv.conf in "
                                     "turn, while they do not answer)")
                         ->check(DnsServerName());
  o->port_option = cmd->add_option("-p,--port", o->port, "server port")
                       ->check(CLI::Range(1, 65535))
                       ->capture_default_str();
  AddTimeout(*cmd, "seconds to wait for the answer of each server", o->timeout);
  o->reverse_option = cmd->add_option("-x", o->reverse,
                                      "reverse lookup of an IPv4 or IPv6 address (PTR under "
                                      "in-addr.arpa or ip6.arpa)");
  cmd->add_option("-t,--type", o->type,
                  "record type: any mnemonic dig knows (A, AAAA, LOC, SVCB ...), a number or "
                  "TYPEn, any of 1-65535 but AXFR and IXFR (object mode)")
      ->check(AskableValidator("type", "TYPE", ParseType, kFirstCode, kLastCode));
  cmd->add_option("-c,--class", o->klass,
                  "class: IN, CH (CHAOS), HS (HESIOD), NONE, ANY, a number or CLASSn, any of "
                  "1-65535 (object mode)")
      ->check(AskableValidator("class", "CLASS", ParseClass, kFirstCode, kLastCode));
  cmd->add_flag("--records", o->records, "object mode with type A, class IN");
  cmd->add_flag("--json", o->json, "print one JSON document");
  AddDnsTransport(*cmd, o->transport);
  o->file_option = cmd->add_option("-f,--file", o->file,
                                   "batch mode: the names of FILE, one a line (NAME or NAME TYPE); "
                                   "- reads standard input")
                       ->type_name("FILE");
  o->file_option->excludes(o->reverse_option)->excludes(cmd->get_option("--tcp"));
  cmd->add_option("--parallel", o->parallel, "batch mode: queries in flight at once")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str()
      ->needs(o->file_option);
  cmd->add_option("--tries", o->tries,
                  "batch mode: sends per name; each waits twice as long as the one before, the "
                  "first --timeout seconds")
      ->check(CLI::Range(1, 20))
      ->capture_default_str()
      ->needs(o->file_option);
  cmd->add_flag("--unordered", o->unordered, "batch mode: print each name as its answer comes")
      ->needs(o->file_option);
  return {cmd, [o] { return RunLookup(*o); }};
}

}  // namespace corvane::cli
