#pragma once

#include <string_view>

// Standard output for the commands that print as they go: every piece is written out at once, so
// an interrupt loses nothing already printed, and a reader that has gone (`| head`) is told from
// a failure such as a full disk.
namespace corvane::cli {

enum class Printed {
  kOk,
  kReaderGone,  // the pipe or socket has no reader any more: stop quietly
  kFailed,      // any other write error
};

// Writes `text` and flushes it.
Printed Print(std::string_view text);

// Whether standard output has stopped taking text because its reader went away (EPIPE), as
// opposed to any other failure.
bool ReaderGone();

// From now on SIGPIPE no longer ends the process (a closed pipe is an EPIPE write error instead),
// and SIGINT ends it at once with status 130: everything printed before was already written out.
void HandleSignals();

}  // namespace corvane::cli
