// corvane decode: one raw DNS message from a file or standard input, decoded without a socket.
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "commands.h"
#include "json_output.h"
#include "message_view.h"
#include "record_text.h"

namespace corvane::cli {

namespace {

struct DecodeOptions {
  std::string file = "-";
  bool json = false;
};

std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadMessage(const std::string& file) {
  if (file == "-") return ReadAll(std::cin);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError(file + ": " + std::generic_category().message(errno));
  std::string bytes = ReadAll(in);
  if (in.bad()) throw UsageError(file + ": cannot be read");
  return bytes;
}

int RunDecode(const DecodeOptions& o) {
  const std::string what = o.file == "-" ? "standard input" : o.file;
  const auto datagram = std::make_shared<const std::string>(ReadMessage(o.file));
  return Guarded(what, [&] {
    const MessageView view = ViewMessage(datagram);
    if (o.json) {
      std::cout << MessageJson(view).dump(2) << '\n';
    } else {
      PrintMessage(std::cout, view);
    }
    return kExitOk;
  });
}

}  // namespace

Command AddDecode(CLI::App& app) {
  auto o = std::make_shared<DecodeOptions>();
  CLI::App* cmd = app.add_subcommand("decode", "Decode one raw DNS message.");
  cmd->add_option("FILE", o->file, "file holding the message; - or none: standard input");
  cmd->add_flag("--json", o->json, "print one JSON document");
  return {cmd, [o] { return RunDecode(*o); }};
}

}  // namespace corvane::cli
