#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvane/telnet/telnet.h"
#include "step_match.h"
#include "telnet_pipe.h"

namespace corvane::cli {

// A connected Telnet whose arrivals are printed the moment they come, and kept, from the end of
// the previous step's match on, for the steps that wait for text (as pexpect does).
class TelnetSession {
 public:
  // The most of the text after the last match that is kept: past it the oldest bytes go, so a
  // peer that never sends what a pattern waits for cannot exhaust memory.
  static constexpr std::size_t kLongestWindow = 16 * 1024 * 1024;

  enum class Outcome {
    kMatched,       // the step's match arrived
    kTimedOut,      // its seconds ran out
    kClosed,        // the peer closed the connection
    kReaderGone,    // standard output has no reader any more
    kOutputFailed,  // standard output failed otherwise
  };

  // Takes the received text as it arrives, so it sets TruncateOnRead.
  explicit TelnetSession(Telnet& telnet);

  // Lets events run for `seconds`, or until the peer closes.
  Outcome Wait(std::int16_t seconds);
  // Lets events run until `match` occurs in what arrived after the previous match, the peer
  // closes or `seconds` pass. The text up to the end of a match is not looked at again.
  Outcome WaitFor(StepMatch& match, std::int16_t seconds);
  // Lets events run, `input` going to the connection meanwhile, until the peer closes (kClosed)
  // or printing fails; raises what the library raised for a send of the input.
  Outcome Interact(InputToConnection& input);
  // Prints what has arrived and is not printed yet (kMatched when all is well).
  Outcome Drain();

 private:
  // Prints and keeps what arrived since the last call; returns how many bytes went from the
  // front of the window to keep it within kLongestWindow.
  std::size_t Collect();
  template <typename Done>
  Outcome Run(std::int16_t seconds, Done&& done);

  Telnet& telnet_;
  std::string window_;
  Outcome output_ = Outcome::kMatched;  // kReaderGone or kOutputFailed once printing failed
};

}  // namespace corvane::cli
