// corvane lookup: one query to a DNS server, in the resolver's simple or object mode.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "corvane/codec/record_types.h"
#include "corvane/resolver/ns_lookup.h"
#include "json_output.h"
#include "message_view.h"
#include "mnemonics.h"
#include "options.h"
#include "record_text.h"
#include "resolv_conf.h"
#include "simple_result.h"

namespace corvane::cli {

namespace {

constexpr std::uint16_t kRcodeNoError = 0;
constexpr std::uint16_t kRcodeNameError = 3;

struct LookupOptions {
  std::string name;
  CLI::Option* server_option = nullptr;  // given or not, whatever its text
  std::string server;
  std::uint16_t port = 53;
  std::int16_t timeout = 5;
  std::string type;
  std::string klass;
  bool records = false;
  bool json = false;
};

// A validator that accepts what `parse` reads and the resolver can ask for.
template <class Parse>
CLI::Validator AskableValidator(std::string what, std::string label, Parse parse,
                                std::int16_t first, std::int16_t last) {
  return CLI::Validator(
      [what, parse, first, last](std::string& text) -> std::string {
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

// The server to ask: --server, else the first nameserver line of the resolver configuration.
// Only a --server that is not given at all falls back to that file.
std::string ServerToAsk(const LookupOptions& o) {
  if (o.server_option->count() > 0) return o.server;
  const std::string path = ResolvConfPath();
  std::optional<std::string> server;
  try {
    server = FirstNameserver(path);
  } catch (const std::runtime_error& e) {
    throw UsageError(path + ": " + e.what() + ", so no nameserver line; give --server");
  }
  if (!server) throw UsageError(path + ": no nameserver line; give --server");
  return *server;
}

// What the results alone cannot tell: a server failure reads like a missing name, and a
// truncated answer like a short one.
void NoteHeader(const std::string& server, const NS_MessageHeader& header) {
  const auto rcode = static_cast<std::uint16_t>(header.RCODE());
  if (rcode != kRcodeNoError && rcode != kRcodeNameError) {
    Note(server, "server answered " + RcodeName(rcode));
  }
  if (header.TC() != 0) Note(server, "answer truncated (TC set); no retry over TCP");
}

int RunLookup(const LookupOptions& o) {
  const std::string server = ServerToAsk(o);
  return Guarded(server, [&] {
    std::string name = o.name;
    if (!name.empty() && name.back() == '.') name.pop_back();
    const bool object_mode = o.records || !o.type.empty() || !o.klass.empty();

    NSLookup ns;
    ns.Server(server);
    ns.ServerPort(o.port);
    ns.Timeout(o.timeout);
    if (object_mode) {
      ns.SimpleResults(false);
      ns.QueryType(o.type.empty() ? 1 : *ParseType(o.type));
      ns.QueryClass(o.klass.empty() ? 1 : *ParseClass(o.klass));
    }
    ns.Query(name);
    const std::shared_ptr<NS_MessageHeader> header = ns.AnswerHeader();
    const std::string where = server + "#" + std::to_string(o.port);

    if (!object_mode) {
      if (o.json) {
        Json j = {{"server", where}, {"header", HeaderJson(*header)}};
        j["result"] = BytesToUtf8(ns.Result().ToText());
        std::cout << j.dump(2) << '\n';
      } else {
        // From the records rather than the result text, whose commas and dots cannot be told
        // from those inside a name.
        const TextRef& datagram = ns.AnswerDatagram();
        std::cout << SimpleResultLine(ViewMessage(datagram), datagram) << '\n';
      }
      NoteHeader(server, *header);
      return kExitOk;
    }

    const MessageView view = ViewMessage(ns.AnswerDatagram());
    if (o.json) {
      Json j = {{"server", where}};
      j.update(MessageJson(view));
      std::cout << j.dump(2) << '\n';
    } else {
      PrintMessage(std::cout, view);
      std::cout << "\n;; SERVER: " << where << '\n';
    }
    return kExitOk;
  });
}

}  // namespace

Command AddLookup(CLI::App& app) {
  auto o = std::make_shared<LookupOptions>();
  CLI::App* cmd = app.add_subcommand("lookup", "Ask a DNS server about a name.");
  cmd->footer(
      "Simple mode (no --type, --class or --records) prints the addresses of a name, or the\n"
      "host names of a dotted address, on one line. Object mode prints the records of every\n"
      "section as dig does.");
  cmd->add_option("NAME", o->name, "name, or dotted address in simple mode")->required();
  o->server_option = cmd->add_option("-s,--server", o->server,
                                     "server address or host name (default: the first "
                                     "nameserver of /etc/resolv.conf)")
                         ->check(ServerName());
  cmd->add_option("-p,--port", o->port, "server port")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  AddTimeout(*cmd, "seconds to wait for the answer", o->timeout);
  cmd->add_option("--type", o->type, "record type: A ... TXT, a number or TYPEn (object mode)")
      ->check(AskableValidator("type", "TYPE", ParseType, codec::kFirstRecordType,
                               codec::kLastRecordType));
  cmd->add_option("--class", o->klass, "class: IN, CS, CH, HS, a number or CLASSn (object mode)")
      ->check(
          AskableValidator("class", "CLASS", ParseClass, codec::kFirstClass, codec::kLastClass));
  cmd->add_flag("--records", o->records, "object mode with type A, class IN");
  cmd->add_flag("--json", o->json, "print one JSON document");
  return {cmd, [o] { return RunLookup(*o); }};
}

}  // namespace corvane::cli
