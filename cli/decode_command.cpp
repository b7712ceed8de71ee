// corvane decode: one raw DNS message from a file or standard input, decoded without a socket.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "bounded_input.h"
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

// The largest DNS message: its length must fit the two bytes that carry it over TCP.
constexpr std::size_t kLongestMessage = 65535;

// A file that cannot be opened is a wrong argument; one that is no file or pipe, cannot be read
// or is too long to be a message is a failure with its reason.
std::string ReadMessage(const std::string& file) {
  BoundedRead read;
  try {
    read = file == "-" ? ReadBounded(STDIN_FILENO, kLongestMessage, Readable::kFilesAndPipes)
                       : ReadBounded(file, kLongestMessage, Readable::kFilesAndPipes);
  } catch (const OpenFailure& e) {
    throw UsageError(file + ": " + e.what());
  }
  if (read.more) {
    throw std::runtime_error("more than " + std::to_string(kLongestMessage) +
                             " bytes, so no DNS message");
  }
  return std::move(read.bytes);
}

int RunDecode(const DecodeOptions& o) {
  const std::string what = o.file == "-" ? "standard input" : o.file;
  return Guarded(what, [&] {
    const auto datagram = std::make_shared<const std::string>(ReadMessage(o.file));
    const MessageView view = ViewMessage(datagram, corvane::DecodeOptions{.all_types = true});
    if (o.json) {
      std::cout << JsonText(MessageJson(view)) << '\n';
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
