#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/error.h"

// The subcommands of the `corvane` tool. Each adds itself to the application and hands back
// what runs it once the arguments have been parsed.
namespace corvane::cli {

// The exit statuses. Those of lookup from 3 on tell a script what the server said (9 is dig's
// own for no reply).
inline constexpr int kExitOk = 0;           // done; for lookup: answered with records
inline constexpr int kExitFailure = 1;      // the library or the network failed
inline constexpr int kExitUsage = 2;        // the arguments are wrong
inline constexpr int kExitNoSuchName = 3;   // NXDOMAIN
inline constexpr int kExitNoRecords = 4;    // NOERROR, but no records of the type asked
inline constexpr int kExitServerError = 5;  // another response code: SERVFAIL, REFUSED ...
inline constexpr int kExitNoReply = 9;      // no answer within the timeout
// 128 + SIGINT, the status shells give a command interrupted from the terminal.
inline constexpr int kExitInterrupted = 130;

// An argument found wrong only after parsing (a file that is not there); the tool prints it with
// a usage hint and exits with kExitUsage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Command {
  CLI::App* app;
  std::function<int()> run;
};

// `literal_names`: the arguments after the first "--" of the command line, which lookup takes as
// names whatever they look like (a name may start with '-' or '+', or be "MX").
Command AddLookup(CLI::App& app, std::vector<std::string> literal_names);
Command AddWhois(CLI::App& app);
Command AddTelnet(CLI::App& app);
Command AddDecode(CLI::App& app);

// "corvane: WHAT: TEXT" on standard error.
void Note(std::string_view what, std::string_view text);
// Runs `body`; a library error is reported as "corvane: WHAT: DESCRIPTION (error N)" and any
// other failure as "corvane: WHAT: TEXT", both with kExitFailure.
int Guarded(std::string_view what, const std::function<int()>& body);
// The same report of a library error, for a command that catches it itself.
void ReportError(std::string_view what, const Error& e);

}  // namespace corvane::cli
