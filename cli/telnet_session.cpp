#include "telnet_session.h"

#include <algorithm>
#include <chrono>

#include "corvane/automation/event_pump.h"
#include "standard_output.h"

namespace corvane::cli {

namespace {

// The longest one pump waits for an event: a deferred pattern search (see StepMatch) or the end
// of a step is never put off by more than this.
constexpr std::int64_t kLongestPump = 50;

}  // namespace

TelnetSession::TelnetSession(Telnet& telnet) : telnet_(telnet) { telnet_.TruncateOnRead(true); }

std::size_t TelnetSession::Collect() {
  if (output_ != Outcome::kMatched) return 0;
  std::string fresh = telnet_.Received();
  if (fresh.empty()) return 0;
  switch (Print(fresh)) {
    case Printed::kOk:
      break;
    case Printed::kReaderGone:
      output_ = Outcome::kReaderGone;
      return 0;
    case Printed::kFailed:
      output_ = Outcome::kOutputFailed;
      return 0;
  }
  if (window_.empty()) {
    window_ = std::move(fresh);
  } else {
    window_ += fresh;
  }
  if (window_.size() <= kLongestWindow) return 0;
  const std::size_t excess = window_.size() - kLongestWindow;
  window_.erase(0, excess);
  return excess;
}

template <typename Done>
TelnetSession::Outcome TelnetSession::Run(std::int16_t seconds, Done&& done) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  auto& pump = automation::EventPump::ThisThread();
  for (;;) {
    // Read before collecting: once closed, nothing more arrives after what is collected now.
    const bool open = telnet_.ConnectionOpen();
    const std::size_t dropped = Collect();
    if (output_ != Outcome::kMatched) return output_;
    const Clock::time_point now = Clock::now();
    const bool settled = !open || now >= deadline;
    if (done(dropped, settled)) return Outcome::kMatched;
    if (!open) return Outcome::kClosed;
    if (settled) return Outcome::kTimedOut;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pump.PumpOnce(static_cast<int>(std::min<std::int64_t>(left, kLongestPump)));
  }
}

TelnetSession::Outcome TelnetSession::Wait(std::int16_t seconds) {
  return Run(seconds, [](std::size_t, bool) { return false; });
}

TelnetSession::Outcome TelnetSession::WaitFor(StepMatch& match, std::int16_t seconds) {
  return Run(seconds, [&](std::size_t dropped, bool settled) {
    match.Dropped(dropped);
    if (const auto end = match.FindEnd(window_, settled)) {
      window_.erase(0, *end);
      return true;
    }
    // What no later match can use need not be kept.
    if (const std::size_t keep = match.Keep(); window_.size() > keep) {
      match.Dropped(window_.size() - keep);
      window_.erase(0, window_.size() - keep);
    }
    return false;
  });
}

TelnetSession::Outcome TelnetSession::Interact(InputToConnection& input) {
  // Only events end the pump's wait here; the bound just keeps an idle session waking rarely.
  constexpr int kIdlePump = 1000;
  auto& pump = automation::EventPump::ThisThread();
  for (;;) {
    const bool open = telnet_.ConnectionOpen();
    Collect();
    window_.clear();  // no step looks at it any more
    if (output_ != Outcome::kMatched) return output_;
    input.RaiseFailure();
    if (!open) return Outcome::kClosed;
    input.Refresh();
    pump.PumpOnce(kIdlePump);
  }
}

TelnetSession::Outcome TelnetSession::Drain() {
  Collect();
  return output_;
}

}  // namespace corvane::cli
