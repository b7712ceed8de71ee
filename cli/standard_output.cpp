#include "standard_output.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "commands.h"

namespace corvane::cli {

namespace {

// Only async-signal-safe calls here; the commands flush what they print as they print it.
extern "C" void OnInterrupt(int) { _exit(kExitInterrupted); }

}  // namespace

bool ReaderGone() {
  // A pipe without a reader reports POLLERR for writing (a socket whose peer is gone, POLLHUP);
  // a full disk or a bad descriptor does not, so the two stay apart whatever errno says now.
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0 &&
         (out.revents & POLLNVAL) == 0;
}

Printed Print(std::string_view text) {
  errno = 0;  // so that an EPIPE seen below is this write's
  // What the stream holds goes first; the text itself in as few writes as the descriptor
  // takes, not cut into pieces of the stream's buffer.
  bool written = static_cast<bool>(std::cout.flush());
  while (written && !text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (written) return Printed::kOk;
  // The stream is failed as after a failed write of its own, which the command's end reports.
  const int error = errno;
  std::cout.setstate(std::ios::badbit);
  errno = error;
  return errno == EPIPE || ReaderGone() ? Printed::kReaderGone : Printed::kFailed;
}

void HandleSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  // A command started in the background by a shell without job control has SIGINT ignored, and
  // keeps it so.
  struct sigaction before {};
  if (sigaction(SIGINT, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
}

}  // namespace corvane::cli
