// corvane lookup: queries to a DNS server, in the resolver's simple or object mode, with the
// names, types, classes, server and query options given as dig takes them. The resolver runs in
// extended mode, with EDNS and the fallback to TCP unless the options say otherwise.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch_lookup.h"
#include "commands.h"
#include "corvane/codec/presentation_name.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/record_types.h"
#include "corvane/codec/response_codes.h"
#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/message_decoder.h"
#include "corvane/resolver/ns_lookup.h"
#include "corvane/resolver/resolver.h"
#include "corvane/resolver/server_lookup.h"
#include "corvane/resolver/zone_transfer.h"
#include "json_output.h"
#include "lookup_outcome.h"
#include "lookup_words.h"
#include "message_view.h"
#include "mnemonics.h"
#include "options.h"
#include "plus_options.h"
#include "record_text.h"
#include "resolv_conf.h"
#include "reverse_name.h"
#include "server_address.h"
#include "simple_result.h"
#include "zone_transfer_text.h"

namespace corvane::cli {

namespace {

constexpr std::uint16_t kDnsPort = 53;
// Extended mode asks every TYPE and CLASS of the wire.
constexpr int kFirstCode = 1, kLastCode = 65535;
// A wait in whole seconds: dig's +time takes up to this too.
constexpr int kLongestWait = 65535;
constexpr int kDefaultWait = 5;
// The OPT pseudo-record of EDNS, which +short leaves out as dig does.
constexpr std::int16_t kTypeOpt = 41;
// The zone transfers, whose answer is a stream of messages over TCP.
constexpr std::int16_t kTypeIxfr = 251, kTypeAxfr = 252;

struct LookupOptions {
  // The names, TYPE and CLASS words, @SERVER and +options, in any order.
  std::vector<std::string> words;
  std::vector<std::string> literal_names;  // the words after "--": names
  std::vector<std::string> q_names;        // -q: names, whatever they read as
  CLI::Option* server_option = nullptr;    // given or not, whatever its text
  std::string server;
  CLI::Option* port_option = nullptr;
  std::uint16_t port = kDnsPort;
  CLI::Option* timeout_option = nullptr;
  int timeout = kDefaultWait;
  CLI::Option* reverse_option = nullptr;
  std::string reverse;
  std::string type;
  std::string klass;
  bool records = false;
  bool json = false;
  bool ipv4 = false, ipv6 = false;
  DnsTransport transport;
  // Batch mode.
  CLI::Option* file_option = nullptr;
  std::string file;
  std::size_t parallel = resolver::BulkOptions{}.window;
  bool unordered = false;
  CLI::Option* tries_option = nullptr;
  int tries = resolver::BulkOptions{}.tries;
};

// One name's question.
struct Question {
  std::string criteria;  // what Query is given
  bool object_mode = false;
  std::int16_t type = codec::kTypeA;  // object mode only
  std::int16_t klass = codec::kClassIN;
  bool searchable = false;  // a name (not an address) that the search list may extend
  std::optional<std::uint32_t> ixfr_serial;  // -t IXFR=SERIAL

  bool Transfer() const { return object_mode && (type == kTypeAxfr || type == kTypeIxfr); }
};

// What to ask and how to show it, read from the options once they are parsed.
struct Request {
  std::vector<Question> questions;
  // Each with its port, asked in turn while they do not answer.
  std::vector<DnsServer> servers;
  DnsTransport transport;
  Display display;
  bool json = false;
  int timeout = kDefaultWait;        // seconds each try waits
  int tries = 1;                     // rounds over the servers
  bool rotate = false;               // each name starts at the next server
  std::optional<ResolvConf> search;  // +search: the list, and ndots
};

// What the words say: the names with their types and classes, the servers, the +options.
struct Settings {
  LookupWords words;
  PlusOptions plus;
};

// A validator that accepts what `parse` reads and the resolver can ask for.
template <class Parse>
CLI::Validator AskableValidator(std::string what, std::string label, Parse parse, int first,
                                int last) {
  return CLI::Validator(
      [what, parse, first, last](std::string& text) -> std::string {
        if (what == "type" && IxfrSerial(text)) return {};
        const std::optional<std::uint16_t> value = parse(text);
        if (!value) return "unknown " + what + " " + text;
        if (*value < first || *value > last) {
          return what + " " + text + " cannot be asked (the resolver asks " +
                 std::to_string(first) + "-" + std::to_string(last) + ")";
        }
        return {};
      },
      label);
}

Settings ReadSettings(const LookupOptions& o) {
  Settings s;
  // dig's rule: once -t or -c says what is asked, no word is a type or class.
  std::vector<std::string> words = o.words;
  words.insert(words.end(), o.literal_names.begin(), o.literal_names.end());
  s.words = ReadLookupWords(words, o.literal_names.size(), o.type.empty() && o.klass.empty());
  for (const std::string& word : s.words.plus) ReadPlusOption(word, s.plus);
  if (s.plus.display_given && o.json) {
    throw UsageError(
        "--json prints the whole message: the display options (+short, +noall, "
        "+answer ...) are for text");
  }
  return s;
}

// The transport the long options ask for, with the +options over them.
DnsTransport Transport(const LookupOptions& o, const PlusOptions& plus) {
  DnsTransport t = o.transport;
  if (plus.tcp) t.tcp = *plus.tcp;
  if (plus.ignore_truncation) t.no_tcp_fallback = *plus.ignore_truncation;
  if (plus.bufsize) t.edns_size = *plus.bufsize;
  if (plus.edns) t.no_edns = !*plus.edns;
  if (plus.dnssec) t.dnssec = *plus.dnssec;
  if (plus.recurse) t.recursion = *plus.recurse;
  return t;
}

// -4 and -6, as dig has them: only servers of that address family.
bool FamilyTaken(const LookupOptions& o, const std::string& address) {
  if (o.ipv4) return !IsIpv6Address(address);
  if (o.ipv6) return IsIpv6Address(address);
  return true;
}

std::string Family(const LookupOptions& o) { return o.ipv4 ? "IPv4" : "IPv6"; }

// A server given (--server or @SERVER), checked against -4 and -6.
DnsServer GivenServer(const LookupOptions& o, const std::string& text) {
  DnsServer server = ReadDnsServer(text);
  if (o.port_option->count() > 0 && server.port) {
    throw UsageError("the port is given twice: after the server and with --port");
  }
  if (o.ipv4 || o.ipv6) {
    if (!IsAddress(server.host)) {
      throw UsageError("-4 and -6 take a server given by address, not a host name");
    }
    if (!FamilyTaken(o, server.host)) {
      throw UsageError((o.ipv4 ? "-4" : "-6") + std::string(": ") + server.host + " is no " +
                       Family(o) + " address");
    }
  }
  if (!server.port) server.port = o.port;
  return server;
}

// The nameservers of the resolver configuration, and its options. A line with a port is told
// and skipped, as the C library skips it.
ResolvConf ConfiguredServers(const LookupOptions& o, std::vector<DnsServer>& servers) {
  const std::string path = ResolvConfPath();
  ResolvConf conf;
  try {
    conf = ReadResolvConf(path);
  } catch (const std::runtime_error& e) {
    throw UsageError(path + ": " + e.what() + ", so no nameserver line; give --server");
  }
  for (const std::string& line : conf.with_port) {
    Note(path, line +
                   ": skipped: a nameserver line holds an address alone, without a port "
                   "(give --port, or @ADDRESS#PORT)");
  }
  for (const std::string& address : conf.nameservers) {
    if (FamilyTaken(o, address)) servers.push_back({address, o.port});
  }
  if (servers.empty()) {
    const std::string which =
        o.ipv4 || o.ipv6 ? "no " + Family(o) + " nameserver line" : "no nameserver line";
    const std::string skipped = conf.with_port.empty() ? "" : " with an address alone";
    throw UsageError(path + ": " + which + skipped + "; give --server");
  }
  return conf;
}

// The wait and the tries: the options first, then the configuration's, then the defaults.
void WaitsOf(const LookupOptions& o, const PlusOptions& plus, const ResolvConf* conf, Request& r) {
  if (plus.time) {
    r.timeout = *plus.time;
  } else if (o.timeout_option->count() > 0) {
    r.timeout = o.timeout;
  } else if (conf != nullptr && conf->timeout) {
    r.timeout = *conf->timeout;
  }
  if (plus.tries) {
    r.tries = *plus.tries;
  } else if (o.tries_option->count() > 0) {
    r.tries = o.tries;
  } else if (conf != nullptr && conf->attempts) {
    r.tries = *conf->attempts;
  }
}

std::string NotAName(const std::string& name) {
  return "NAME: " + (IsPrintableAscii(name) ? "\"" + name + "\"" : std::string("it")) +
         " is no domain name (an empty label, a label over 63 bytes, a name over 255 bytes, or "
         "a bad escape)";
}

Request ReadRequest(const LookupOptions& o) {
  const Settings s = ReadSettings(o);
  std::vector<NameWord> names;
  for (const std::string& name : o.q_names)
    names.push_back({name, std::nullopt, std::nullopt, std::nullopt});
  names.insert(names.end(), s.words.names.begin(), s.words.names.end());
  const bool reverse = o.reverse_option->count() > 0;
  if (reverse && !names.empty()) {
    throw UsageError("-x takes the place of NAME: give one of them");
  }
  if (!reverse && names.empty()) {
    throw UsageError(
        "no NAME to look up (a word that is a type or class is one: -q WORD asks "
        "for it as a name)");
  }

  Request r;
  std::vector<std::string> given = s.words.servers;
  if (o.server_option->count() > 0) given.insert(given.begin(), o.server);
  if (given.size() > 1) throw UsageError("one server only: --server or @SERVER, once");
  std::optional<ResolvConf> conf;
  if (!given.empty()) {
    r.servers.push_back(GivenServer(o, given.front()));
  } else {
    conf = ConfiguredServers(o, r.servers);
    r.rotate = conf->rotate;
  }
  WaitsOf(o, s.plus, conf ? &*conf : nullptr, r);
  if (s.plus.search.value_or(false)) {
    if (!conf) {
      // The search list comes from the configuration even when the server is given; without
      // a readable file there is none.
      try {
        conf = ReadResolvConf(ResolvConfPath());
      } catch (const std::runtime_error&) {
        conf = ResolvConf{};
      }
    }
    if (s.plus.ndots) conf->ndots = *s.plus.ndots;
    if (s.plus.domain) conf->search = {*s.plus.domain};
    r.search = conf;
  }
  r.transport = Transport(o, s.plus);
  // The file's use-vc unless the command says how to travel.
  if (conf && conf->use_vc && !s.plus.tcp && !o.transport.no_tcp_fallback) r.transport.tcp = true;
  r.display = s.plus.display;
  r.json = o.json;

  const bool object_options =
      o.records || !o.type.empty() || !o.klass.empty() || s.plus.display_given;
  std::int16_t type = codec::kTypeA, klass = codec::kClassIN;
  const std::optional<std::uint32_t> ixfr_serial = IxfrSerial(o.type);
  if (ixfr_serial) {
    type = kTypeIxfr;
  } else if (!o.type.empty()) {
    type = static_cast<std::int16_t>(*ParseType(o.type));
  }
  if (!o.klass.empty()) klass = static_cast<std::int16_t>(*ParseClass(o.klass));
  if (reverse) {
    const std::optional<ReverseName> name = ReverseNameOf(o.reverse);
    if (!name) {
      throw UsageError(IsPrintableAscii(o.reverse)
                           ? "-x: \"" + o.reverse + "\" is neither an IPv4 nor an IPv6 address"
                           : "-x: the address holds a control byte or a byte above 126");
    }
    Question q;
    q.object_mode = object_options || s.words.type || s.words.klass;
    q.type =
        static_cast<std::int16_t>(o.type.empty() ? s.words.type.value_or(codec::kTypePTR) : type);
    q.klass = static_cast<std::int16_t>(s.words.klass.value_or(klass));
    // Simple mode asks the PTR record of an address itself (extended mode reverses IPv6 as
    // well); object mode asks the reverse name.
    q.criteria = q.object_mode ? name->name : o.reverse;
    r.questions.push_back(q);
    return r;
  }
  for (const NameWord& word : names) {
    // Read with dig's escapes, as the command prints names, so every printed name can be asked.
    if (!WireNameFromPresentation(word.name)) throw UsageError(NotAName(word.name));
    Question q;
    q.criteria = word.name;
    const std::optional<std::uint16_t> word_type = word.type ? word.type : s.words.type;
    const std::optional<std::uint16_t> word_class = word.klass ? word.klass : s.words.klass;
    q.object_mode = object_options || word_type || word_class;
    q.type = word_type ? static_cast<std::int16_t>(*word_type) : type;
    q.klass = word_class ? static_cast<std::int16_t>(*word_class) : klass;
    // Simple mode asks the PTR record of an address: no domain is put after it.
    q.searchable = q.object_mode || !ReverseNameOf(word.name);
    // A name's own TYPE word, then the words before the first name, then -t.
    const std::optional<std::uint32_t> word_serial =
        word.type ? word.ixfr_serial : (s.words.type ? s.words.ixfr_serial : ixfr_serial);
    q.ixfr_serial = q.type == kTypeIxfr ? word_serial : std::nullopt;
    r.questions.push_back(q);
  }
  for (const Question& q : r.questions) {
    if (!q.Transfer()) continue;
    if (q.type == kTypeIxfr && !q.ixfr_serial) {
      throw UsageError("IXFR takes the serial it starts from: IXFR=SERIAL");
    }
    if (r.json) throw UsageError("--json: a zone transfer prints its records as dig does");
  }
  return r;
}

// A batch server whose name did not resolve: nothing is asked.
struct ServerNotFound {};

std::string Where(const DnsServer& server) {
  return server.host + "#" + std::to_string(*server.port);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) line += (line.empty() ? "" : ",") + item;
  return line;
}

bool Is(const Error& e, const ErrorCode& code) {
  return e.number() == code.number && e.description() == code.description;
}

// What one server's answer comes to: the exit status, what it prints and what standard error
// says, held until it is known to be the outcome (a name of the search list may be passed by).
struct Reply {
  int status = kExitOk;
  std::string text;
  std::string host;
  std::vector<std::string> notes;
  bool object_text = false;  // object mode's lines, which a blank line parts from the last name's
};

// The resolver's Timeout holds at most kLargest16 seconds: a longer wait is served as waits of
// at most that, the question sent again at the start of each.
void QueryWithin(NSLookup& ns, const std::string& criteria, int seconds) {
  for (int left = seconds;;) {
    const int wait = std::min(left, kLargest16);
    left -= wait;
    ns.Timeout(wait);
    try {
      ns.Query(criteria);
      return;
    } catch (const Error& e) {
      if (left == 0 || !Is(e, errors::kTimeoutExpired)) throw;
    }
  }
}

std::string ObjectText(const Request& r, const MessageView& view, const DnsServer& server) {
  const Display& d = r.display;
  std::ostringstream out;
  if (d.short_form) {
    // dig +short: the data of each record of the sections asked, the OPT record left out.
    for (const auto& [shown, records] :
         {std::pair{d.answer, &view.answer}, std::pair{d.authority, &view.authority},
          std::pair{d.additional, &view.additional}}) {
      if (!shown) continue;
      for (const RecordRef& record : *records) {
        if (record->R_TYPE() != kTypeOpt) out << RecordDataText(*record) << '\n';
      }
    }
    return out.str();
  }
  PrintMessage(out, view, {d.comments, d.question, d.answer, d.authority, d.additional});
  if (d.stats) out << (d.comments ? "\n" : "") << ";; SERVER: " << Where(server) << '\n';
  return out.str();
}

// A zone transfer from one server: the whole zone, or nothing on standard output and the reason
// on standard error, never a part of it passed off as the zone.
Reply AskTransfer(const Request& r, const Question& q, const DnsServer& server) {
  resolver::ZoneTransferOptions options;
  options.server =
      IsAddress(server.host)
          ? server.host
          : resolver::ServerAddressOf(server.host,
                                      static_cast<std::int16_t>(std::min(r.timeout, kLargest16)));
  options.port = *server.port;
  options.zone = q.criteria;
  options.klass = static_cast<std::uint16_t>(q.klass);
  options.ixfr_serial = q.ixfr_serial;
  options.timeout_seconds = r.timeout;
  options.edns_buffer_size =
      r.transport.no_edns ? 0 : static_cast<std::uint16_t>(r.transport.edns_size);
  options.dnssec_ok = r.transport.dnssec;
  const resolver::ZoneTransferResult result = resolver::TransferZone(options);
  Reply reply;
  reply.host = server.host;
  using Outcome = resolver::ZoneTransferResult::Outcome;
  switch (result.outcome) {
    case Outcome::kComplete:
      reply.text = TransferText(result, r.display, Where(server));
      reply.status = kExitOk;
      return reply;
    case Outcome::kRefused:
      reply.status = kExitServerError;
      break;
    case Outcome::kTimeout:
    case Outcome::kUnreachable:
      reply.status = kExitNoReply;
      break;
    default:
      reply.status = kExitFailure;
      break;
  }
  reply.notes.push_back(TransferFailure(result, r.timeout, options.max_bytes));
  return reply;
}

// One query to one server.
Reply Ask(const Request& r, const Question& q, const DnsServer& server) {
  if (q.Transfer()) return AskTransfer(r, q, server);
  NSLookup ns;
  ns.Server(server.host);
  ns.ServerPort(*server.port);
  ApplyDnsTransport(r.transport, ns);
  if (q.object_mode) {
    ns.SimpleResults(false);
    ns.QueryType(q.type);
    ns.QueryClass(q.klass);
  }
  Reply reply;
  reply.host = server.host;
  try {
    QueryWithin(ns, q.criteria, r.timeout);
  } catch (const Error& e) {
    const std::optional<Error>& undecodable = ns.LastDecodeError();
    if (!undecodable || undecodable->number() != e.number() ||
        undecodable->description() != e.description()) {
      throw;
    }
    // Told as what it is: an answer came, and it is no DNS message the decoder takes.
    reply.notes.push_back("answer from " + Where(server) + " could not be decoded: " +
                          e.description() + " (error " + std::to_string(e.number()) + ")");
    reply.status = kExitFailure;
    return reply;
  }
  // The results alone cannot tell a failure from an empty answer; the answer's header can.
  const MessageView view = ViewMessage(ns.AnswerDatagram(), DecodeOptions{.all_types = true});
  const std::string asked =
      TypeName(view.question ? view.question->type : static_cast<std::uint16_t>(q.type));

  const std::vector<std::string> answers = SimpleAnswers(view, kPresentedName);
  const TruncatedAnswer truncated = r.transport.tcp               ? TruncatedAnswer::kOverTcp
                                    : r.transport.no_tcp_fallback ? TruncatedAnswer::kNotFollowed
                                                                  : TruncatedAnswer::kTcpFailed;
  const LookupOutcome outcome = JudgeAnswer(
      view.facts, q.object_mode ? !view.answer.empty() : !answers.empty(), asked, truncated);
  if (q.object_mode && r.json) {
    Json j = {{"server", Where(server)}};
    j.update(MessageJson(view));
    reply.text = JsonText(j) + '\n';
  } else if (q.object_mode) {
    // The answer shown is to a second query, without OPT: said first, as dig says its warnings.
    if (const std::uint8_t refused = ns.EdnsRefusal(); refused != 0 && r.display.comments) {
      reply.text = ";; EDNS refused (" + rdata::RcodeName(refused) + "): asked again without OPT\n";
    }
    reply.text += ObjectText(r, view, server);
    reply.object_text = !r.display.short_form && (r.display.comments || r.display.stats);
  } else if (r.json) {
    const std::string result = Joined(SimpleAnswers(view, kListedName));
    const Json j = {{"server", Where(server)},
                    {"status", rdata::RcodeName(view.facts.rcode)},
                    {"header", HeaderJson(*view.header, view.facts)},
                    {"answers", answers},
                    {"result", result.empty() ? std::string(kNonExistentDomain) : result}};
    reply.text = JsonText(j) + '\n';
  } else {
    for (const std::string& answer : answers) reply.text += answer + '\n';
  }
  reply.status = outcome.status;
  if (const std::uint8_t refused = ns.EdnsRefusal(); refused != 0 && !q.object_mode) {
    reply.notes.push_back("EDNS refused (" + rdata::RcodeName(refused) +
                          "): asked again without OPT");
  }
  reply.notes.insert(reply.notes.end(), outcome.notes.begin(), outcome.notes.end());
  return reply;
}

// No reply: the Timeout passed, or the server's port turned the query away.
std::optional<std::string> NoReply(const Error& e) {
  if (Is(e, errors::kTimeoutExpired)) return "TIMEOUT";
  if (Is(e, errors::kPortRefused)) return "UNREACHABLE";
  return std::nullopt;
}

// Asks `criteria` of the servers in turn, `tries` rounds, from server `first` on, until one
// answers: its reply, or the exit status of no reply (told already) or of another failure.
std::optional<Reply> AskServers(const Request& r, const Question& q, std::size_t first,
                                int& status) {
  std::optional<std::string> no_reply;
  for (int round = 0; round < r.tries; ++round) {
    for (std::size_t k = 0; k < r.servers.size(); ++k) {
      const DnsServer& server = r.servers[(first + k) % r.servers.size()];
      no_reply.reset();
      std::optional<Reply> reply;
      status = Guarded(server.host, [&] {
        try {
          reply = Ask(r, q, server);
          return reply->status;
        } catch (const Error& e) {
          no_reply = NoReply(e);
          throw;
        }
      });
      // A server that does not answer passes the question on to the next one; any answer, and
      // any other failure, is the outcome.
      if (reply) return reply;
      if (!no_reply) return std::nullopt;
    }
  }
  if (r.json) {
    std::cout << JsonText({{"server", Where(r.servers.back())}, {"status", *no_reply}}) << '\n';
  }
  status = kExitNoReply;
  return std::nullopt;
}

void Show(const Reply& reply, bool& parted) {
  if (reply.object_text && parted) std::cout << '\n';
  parted = parted || !reply.text.empty();
  std::cout << reply.text;
  std::cout.flush();
  for (const std::string& note : reply.notes) Note(reply.host, note);
}

// One name: with +search each name of the search list in turn, as long as the name does not
// exist there or has no records of the type; the last one asked is the outcome.
int AskName(const Request& r, const Question& q, std::size_t index, bool& parted) {
  std::vector<std::string> names{q.criteria};
  if (r.search && q.searchable) names = SearchNames(q.criteria, *r.search);
  const std::size_t first = r.rotate ? index % r.servers.size() : 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Question asked = q;
    asked.criteria = names[i];
    int status = kExitOk;
    const std::optional<Reply> reply = AskServers(r, asked, first, status);
    if (!reply) return status;
    const bool last = i + 1 == names.size();
    if (!last && (reply->status == kExitNoSuchName || reply->status == kExitNoRecords)) continue;
    Show(*reply, parted);
    return reply->status;
  }
  return kExitFailure;  // never: there is always a name to ask
}

// Every server given (--server and each @SERVER), or every nameserver of the configuration,
// which is then kept in `conf` for its options.
std::vector<resolver::BulkServer> BatchServers(const LookupOptions& o,
                                               const std::vector<std::string>& at,
                                               std::optional<ResolvConf>& conf) {
  std::vector<std::string> given = at;
  if (o.server_option->count() > 0) given.insert(given.begin(), o.server);
  std::vector<resolver::BulkServer> servers;
  for (const std::string& text : given) {
    const DnsServer server = GivenServer(o, text);
    servers.push_back({server.host, *server.port});
  }
  if (servers.empty()) {
    std::vector<DnsServer> configured;
    conf = ConfiguredServers(o, configured);
    for (const DnsServer& server : configured) servers.push_back({server.host, *server.port});
  }
  // A server given by host name is looked up once here, before the batch starts, as the single
  // lookup looks its server up, within --timeout.
  for (resolver::BulkServer& server : servers) {
    if (IsAddress(server.address)) continue;
    const std::string host = server.address;
    Guarded(host, [&] {
      server.address = resolver::ServerAddressOf(host, o.timeout);
      return kExitOk;
    });
    if (server.address == host) throw ServerNotFound{};
  }
  return servers;
}

BatchRequest ReadBatchRequest(const LookupOptions& o) {
  const Settings s = ReadSettings(o);
  if (!s.words.names.empty() || !o.q_names.empty()) {
    throw UsageError("-f takes the place of NAME: the names are the lines of the file");
  }
  if (s.plus.display_given) {
    throw UsageError(
        "-f prints its own forms: the display options (+short, +noall ...) are for "
        "single lookups");
  }
  if (s.plus.search) {
    throw UsageError("-f asks each line's name as it is: +search is for single lookups");
  }
  BatchRequest r;
  r.file = o.file;
  r.object_mode = o.records || !o.type.empty() || !o.klass.empty() || s.words.type || s.words.klass;
  r.format = o.json ? BatchFormat::kJsonLines
                    : (r.object_mode ? BatchFormat::kObject : BatchFormat::kSimple);
  r.defaults.simple_mode = !r.object_mode;
  if (!o.type.empty()) r.defaults.type = *ParseType(o.type);
  if (!o.klass.empty()) r.defaults.klass = *ParseClass(o.klass);
  if (s.words.type) r.defaults.type = *s.words.type;
  if (s.words.klass) r.defaults.klass = *s.words.klass;
  if (IxfrSerial(o.type) || r.defaults.type == kTypeAxfr || r.defaults.type == kTypeIxfr) {
    throw UsageError("-f asks one message a name: a zone transfer is a single lookup");
  }
  const DnsTransport transport = Transport(o, s.plus);
  resolver::BulkOptions& bulk = r.bulk;
  std::optional<ResolvConf> conf;
  bulk.servers = BatchServers(o, s.words.servers, conf);
  bulk.window = o.parallel;
  // The options first, then those of the configuration whose nameservers are asked.
  bulk.tries = s.plus.tries.value_or(o.tries);
  if (!s.plus.tries && o.tries_option->count() == 0 && conf && conf->attempts) {
    bulk.tries = *conf->attempts;
  }
  int timeout = s.plus.time.value_or(o.timeout);
  if (!s.plus.time && o.timeout_option->count() == 0 && conf && conf->timeout) {
    timeout = *conf->timeout;
  }
  // A name's first try has to wait for something: 0 would give up before any answer can come.
  if (timeout < 1) throw UsageError("-f: --timeout is at least 1 second, the first try's wait");
  constexpr int kMillisecondsPerSecond = 1000;
  bulk.first_timeout_ms = timeout * kMillisecondsPerSecond;
  bulk.edns_buffer_size = transport.no_edns ? 0 : static_cast<std::uint16_t>(transport.edns_size);
  bulk.dnssec_ok = transport.dnssec;
  bulk.tcp_fallback = !transport.no_tcp_fallback;
  bulk.ordered = !o.unordered;
  bulk.tcp_only = transport.tcp;
  bulk.recursion_desired = transport.recursion;
  bulk.malformed_ends = true;
  return r;
}

int RunLookup(const LookupOptions& o) {
  if (o.file_option->count() > 0) {
    try {
      const BatchRequest batch = ReadBatchRequest(o);
      return Guarded("lookup", [&] { return RunBatch(batch); });
    } catch (const ServerNotFound&) {
      return kExitFailure;  // said on standard error
    }
  }
  const Request r = ReadRequest(o);
  // Several names: each its own block of output, and the status of the last name that did not
  // come to 0 (dig's status stays at its last failure too).
  int status = kExitOk;
  bool parted = false;
  for (std::size_t i = 0; i < r.questions.size(); ++i) {
    const int one = AskName(r, r.questions[i], i, parted);
    if (one != kExitOk) status = one;
  }
  return status;
}

}  // namespace

Command AddLookup(CLI::App& app, std::vector<std::string> literal_names) {
  auto o = std::make_shared<LookupOptions>();
  o->literal_names = std::move(literal_names);
  CLI::App* cmd = app.add_subcommand("lookup", "Ask a DNS server about a name.");
  cmd->footer(
      "Words, in any order, as dig takes them: NAME (several: one block of output each),\n"
      "TYPE and CLASS mnemonics (MX, CH, TYPE65280 ...; a word that is one is one, unless -t\n"
      "or -c is given; -q NAME for a name that reads as one), @SERVER and query options:\n"
      "  +short  +[no]tcp (+[no]vc)  +[no]dnssec  +[no]edns[=0]  +bufsize[=N]  +[no]ignore\n"
      "  +time=N (0 counts as 1, as in dig)  +tries=N  +retry=N  +[no]search  +ndots=N\n"
      "  +domain=NAME\n"
      "  +[no]all  +[no]answer  +[no]authority  +[no]additional  +[no]question\n"
      "  +[no]comments  +[no]stats  +[no]recurse  +nocookie  +nocmd  +nosplit\n"
      "(+cookie, +cmd and +split are refused: no query carries a cookie, the command line is\n"
      "not printed back and base64 is never split).\n"
      "Simple mode (no TYPE, CLASS, --type, --class, --records or display option) prints the\n"
      "addresses of a name, or the host names of an address, one a line. Object mode prints the\n"
      "records of every section as dig does; +short the data of each answer record as dig\n"
      "+short does. SERVER is an address or host name, with #PORT after it, or [IPv6]:PORT.\n"
      "Queries carry EDNS (1232 bytes) and a truncated answer is asked again over TCP,\n"
      "unless --no-edns or --no-tcp-fallback say otherwise.\n"
      "AXFR (and IXFR=SERIAL) transfers the zone over TCP as dig does: every record, then\n"
      "';; XFR size: N records (messages M, bytes B)'; a refused (5), cut short or malformed\n"
      "(1) or silent (9) transfer prints no record and says why.\n"
      "Exit status: 0 records, 1 error, 2 usage, 3 no such name, 4 no records of the type,\n"
      "5 another error status from the server, 9 no reply; for several names, that of the last\n"
      "name that did not come to 0.\n"
      "With -f FILE (- for standard input), batch mode: a line is NAME or NAME TYPE, and each\n"
      "name's result goes to standard output with its status (NAME<TAB>STATUS<TAB>ANSWERS,\n"
      "';; NAME STATUS' and its records, or JSON Lines); exit status 0 when every name got a\n"
      "reply, 9 when some got none, otherwise 1 when some line was no name.");
  cmd->add_option("NAME", o->words,
                  "the names (or, in simple mode, dotted addresses), TYPE and CLASS words, "
                  "@SERVER and +options, in any order");
  cmd->add_option("-q", o->q_names, "a name to look up, even one that reads as a type or class")
      ->type_name("NAME")
      ->allow_extra_args(false);  // one name each time, as dig takes it
  o->server_option = cmd->add_option("-s,--server", o->server,
                                     "server (default: each nameserver of /etc/resolv.conf in "
                                     "turn, while they do not answer)")
                         ->check(DnsServerName());
  o->port_option = cmd->add_option("-p,--port", o->port, "server port")
                       ->check(CLI::Range(1, 65535))
                       ->capture_default_str();
  o->timeout_option =
      cmd->add_option("-w,--timeout", o->timeout,
                      "seconds each try waits for the answer, 1-65535 (0 is refused; dig's "
                      "+time=0 counts as 1); default 5, or resolv.conf's timeout:N")
          ->check(CLI::Range(1, kLongestWait));
  CLI::Option* ipv4 = cmd->add_flag("-4", o->ipv4, "ask IPv4 servers only (as dig -4)");
  cmd->add_flag("-6", o->ipv6, "ask IPv6 servers only (as dig -6)")->excludes(ipv4);
  o->reverse_option = cmd->add_option("-x", o->reverse,
                                      "reverse lookup of an IPv4 or IPv6 address (PTR under "
                                      "in-addr.arpa or ip6.arpa)");
  cmd->add_option("-t,--type", o->type,
                  "record type: any mnemonic dig knows (A, AAAA, LOC, SVCB ...), a number or "
                  "TYPEn, any of 1-65535 (object mode); AXFR or IXFR=SERIAL: a zone transfer "
                  "over TCP")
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
  o->file_option->excludes(o->reverse_option);
  o->file_option->excludes(cmd->get_option("-q"));
  cmd->add_option("--parallel", o->parallel, "batch mode: queries in flight at once")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str()
      ->needs(o->file_option);
  o->tries_option =
      cmd->add_option("--tries", o->tries,
                      "sends to each server (+tries=N): single lookups 1 by default, or "
                      "resolv.conf's attempts:N, each waiting --timeout; -f 3, each waiting twice "
                      "as long as the one before")
          ->check(CLI::Range(1, 20));
  cmd->add_flag("--unordered", o->unordered, "batch mode: print each name as its answer comes")
      ->needs(o->file_option);
  return {cmd, [o] { return RunLookup(*o); }};
}

}  // namespace corvane::cli
