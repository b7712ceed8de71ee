// corvane: look names up, ask WHOIS servers, run Telnet-style scripts and decode DNS messages,
// with the Corvane library.
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.h"
#include "standard_output.h"

namespace {

// Points at the help of the command that was being given, where its options are, or at the
// command list when none was.
void PrintUsageHint(const CLI::App& app) {
  const auto given = app.get_subcommands();
  const std::string command = given.empty() ? "corvane" : "corvane " + given.front()->get_name();
  std::cerr << "Run '" << command << " --help' for usage.\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane::cli;
  HandleSignals();
  CLI::App app{"DNS, WHOIS and Telnet-style clients of the Corvane library.", "corvane"};
  app.set_version_flag("--version", "corvane " CORVANE_VERSION);
  app.require_subcommand(1);
  app.footer("Run 'corvane COMMAND --help' for the options of a command.");

  // lookup takes the words after "--" as names whatever they look like ("+x.test", "MX"), which
  // it cannot tell apart once CLI11 has handed them on with the others: they are taken out here.
  std::vector<std::string> literal_names;
  if (argc > 1 && std::string_view(argv[1]) == "lookup") {
    for (int i = 2; i < argc; ++i) {
      if (std::string_view(argv[i]) == "--") {
        literal_names.assign(argv + i + 1, argv + argc);
        argc = i;
        break;
      }
    }
  }
  const std::vector<Command> commands = {AddLookup(app, literal_names), AddWhois(app),
                                         AddTelnet(app), AddDecode(app)};
  try {
    app.parse(argc, argv);
    for (const Command& c : commands) {
      if (!c.app->parsed()) continue;
      const int status = c.run();
      // A reader that stopped reading (`| head`) took what it wanted: that ends the command
      // quietly. A result that could not be written otherwise is no success (a full disk).
      if (!std::cout.flush()) {
        if (ReaderGone()) return status;
        std::cerr << "corvane: standard output: write error\n";
        return status == kExitOk ? kExitFailure : status;
      }
      return status;
    }
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help and --version, on standard output
    std::cerr << "corvane: " << e.what() << '\n';
    PrintUsageHint(app);
    return kExitUsage;
  } catch (const UsageError& e) {
    std::cerr << "corvane: " << e.what() << '\n';
    PrintUsageHint(app);
    return kExitUsage;
  }
}
