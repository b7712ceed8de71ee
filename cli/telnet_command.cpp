// corvane telnet: connect, run the steps in the order given, print what arrives as it arrives;
// without steps, or after them with --interactive, standard input goes to the connection as nc
// sends it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_errors.h"
#include "commands.h"
#include "corvane/telnet/telnet.h"
#include "options.h"
#include "step_match.h"
#include "telnet_pipe.h"
#include "telnet_session.h"
#include "text_escapes.h"

namespace corvane::cli {

namespace {

struct Step {
  enum Kind { kSend, kWaitFor, kWait } kind;
  std::string text;                // what to send
  std::optional<StepMatch> match;  // what a wait-for or expect waits for
  std::int16_t seconds = 0;        // the wait, or the give-up time of a wait-for or expect
};

struct TelnetOptions {
  std::string host;
  std::int32_t port = Telnet::kDefaultPort;
  std::int16_t timeout = Telnet::kDefaultTimeout;
  bool interactive = false;
  bool crlf = false;
  CLI::Option* send = nullptr;
  CLI::Option* wait_for = nullptr;
  CLI::Option* expect = nullptr;
  CLI::Option* give_up = nullptr;
  CLI::Option* wait = nullptr;
};

std::string Unescaped(const std::string& option, const std::string& text) {
  std::optional<std::string> bytes = Unescape(text);
  if (!bytes)
    throw UsageError(option + ": bad escape in \"" + text + "\" (\\r \\n \\t \\\\ \\xHH)");
  return *bytes;
}

std::int16_t Seconds(const std::string& option, const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size() && value >= 0 && value <= kLargest16)
      return static_cast<std::int16_t>(value);
  } catch (const std::exception&) {
  }
  throw UsageError(option + ": " + text + " is not a number of seconds (0-" +
                   std::to_string(kLargest16) + ")");
}

// The steps in the order their options stand on the command line; a --give-up belongs to the
// --wait-for or --expect before it.
std::vector<Step> Steps(CLI::App& cmd, const TelnetOptions& o) {
  std::vector<Step> steps;
  std::size_t sends = 0, wait_fors = 0, expects = 0, give_ups = 0, waits = 0;
  for (const CLI::Option* opt : cmd.parse_order()) {
    if (opt == o.send) {
      steps.push_back({Step::kSend, Unescaped("--send", o.send->results()[sends++]), {}, 0});
    } else if (opt == o.wait_for) {
      const std::string text = Unescaped("--wait-for", o.wait_for->results()[wait_fors++]);
      steps.push_back({Step::kWaitFor, {}, StepMatch::Text(text), o.timeout});
    } else if (opt == o.expect) {
      steps.push_back(
          {Step::kWaitFor, {}, StepMatch::Pattern(o.expect->results()[expects++]), o.timeout});
    } else if (opt == o.give_up) {
      if (steps.empty() || steps.back().kind != Step::kWaitFor) {
        throw UsageError("--give-up must follow a --wait-for or an --expect");
      }
      steps.back().seconds = Seconds("--give-up", o.give_up->results()[give_ups++]);
    } else if (opt == o.wait) {
      steps.push_back({Step::kWait, {}, {}, Seconds("--wait", o.wait->results()[waits++])});
    }
  }
  return steps;
}

// Runs the steps; false once the script has to end, with its status in `status`.
bool RunSteps(Telnet& telnet, TelnetSession& session, std::vector<Step>& steps,
              const std::string& where, int& status) {
  using Outcome = TelnetSession::Outcome;
  for (Step& step : steps) {
    Outcome outcome = Outcome::kMatched;
    if (step.kind == Step::kSend) {
      telnet.Send(step.text);
    } else if (step.kind == Step::kWait) {
      outcome = session.Wait(step.seconds);
      if (outcome == Outcome::kTimedOut || outcome == Outcome::kClosed) outcome = Outcome::kMatched;
    } else {
      outcome = session.WaitFor(*step.match, step.seconds);
    }
    switch (outcome) {
      case Outcome::kMatched:
        continue;
      case Outcome::kReaderGone:
        status = kExitOk;  // whoever reads took what they wanted
        return false;
      case Outcome::kOutputFailed:
        break;  // reported once, where every command's output is checked last
      case Outcome::kTimedOut:
        Note(where, "gave up waiting for " + step.match->Shown());
        break;
      case Outcome::kClosed:
        Note(where, "the connection closed before " + step.match->Shown() + " arrived");
        break;
    }
    status = kExitFailure;
    return false;
  }
  return true;
}

int RunTelnet(CLI::App& cmd, const TelnetOptions& o) {
  std::vector<Step> steps = Steps(cmd, o);
  // With no steps there is nothing else to do: standard input is the script, as for nc.
  const bool interactive = o.interactive || steps.empty();
  // A closed standard input reads as an empty one: otherwise the connection's socket would take
  // descriptor 0 and be read as the input.
  if (interactive && ::fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF) {
    ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  const std::string where = o.host + ":" + std::to_string(o.port);
  Telnet telnet;
  TelnetSession session(telnet);
  int status = kExitOk;
  try {
    telnet.Timeout(o.timeout);
    telnet.RefusedAtOnce(true);
    telnet.Connect(o.host, o.port);
    try {
      if (RunSteps(telnet, session, steps, where, status)) {
        // What came with the last step's events is printed too.
        if (session.Drain() == TelnetSession::Outcome::kOutputFailed) {
          status = kExitFailure;
        } else if (interactive) {
          InputToConnection input(telnet, o.crlf);
          // A reader that went away ends it quietly; a failed write is reported once, where
          // every command's output is checked last.
          if (session.Interact(input) == TelnetSession::Outcome::kOutputFailed) {
            status = kExitFailure;
          }
        }
      }
    } catch (const Error&) {
      // A step the library refused (a send after the peer closed) ends the script; what had
      // arrived is printed before the error.
      session.Drain();
      throw;
    }
  } catch (const UsageError&) {
    throw;
  } catch (const Error& e) {
    ReportClientError(where, e, telnet.ConnectSystemError());
    status = kExitFailure;
  } catch (const std::exception& e) {
    std::cout.flush();
    Note(where, e.what());
    status = kExitFailure;
  }
  telnet.Disconnect();
  return status;
}

}  // namespace

Command AddTelnet(CLI::App& app) {
  auto o = std::make_shared<TelnetOptions>();
  CLI::App* cmd = app.add_subcommand(
      "telnet",
      "Connect over TCP, run the steps in the order given, print what arrives as it comes.");
  cmd->footer(
      "TEXT may hold the escapes \\r \\n \\t \\\\ and \\xHH. Nothing is added to what is sent:\n"
      "give the line end yourself, e.g. --send 'guest\\r\\n'. What arrives is printed as it\n"
      "arrives. Each --wait-for and --expect looks only at what arrived after the previous\n"
      "match; one whose text does not arrive ends the script with status 1.\n"
      "Without steps, or after them with --interactive, standard input goes to the connection\n"
      "and what arrives to standard output until the peer closes, as nc does; the end of the\n"
      "input ends the sending half (nc -N).");
  cmd->add_option("HOST", o->host, "host name or address")->check(ServerName())->required();
  AddClientPort(*cmd, "PORT", "port", o->port);
  AddTimeout(*cmd, "seconds allowed for connecting; also the default --give-up", o->timeout);
  o->send = cmd->add_option("--send", "send TEXT")->type_name("TEXT")->expected(1);
  o->wait_for =
      cmd->add_option("--wait-for", "wait until TEXT has arrived")->type_name("TEXT")->expected(1);
  o->expect = cmd->add_option("--expect",
                              "wait until text matching the RE2 regular expression "
                              "PATTERN has arrived")
                  ->type_name("PATTERN")
                  ->expected(1);
  o->give_up =
      cmd->add_option("--give-up", "seconds the --wait-for or --expect just before waits at most")
          ->type_name("S")
          ->expected(1);
  o->wait = cmd->add_option("--wait", "wait S seconds, or until the peer closes")
                ->type_name("S")
                ->expected(1);
  cmd->add_flag("-i,--interactive", o->interactive,
                "after the steps, send standard input until the peer closes");
  cmd->add_flag("-C,--crlf", o->crlf, "send each LF of standard input as CR LF (as nc -C)");
  for (CLI::Option* step : {o->send, o->wait_for, o->expect, o->give_up, o->wait}) {
    step->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->allow_extra_args(false);
  }
  return {cmd, [o, cmd] { return RunTelnet(*cmd, *o); }};
}

}  // namespace corvane::cli
