#pragma once

#include <chrono>
#include <cstdint>

namespace corvane::automation {

// The clock of every wait: monotonic, so a wall clock that jumps can neither stretch nor cut a
// timeout, and fine-grained, so a wait of N seconds lasts N seconds rather than anything from
// N - 1 to N.
using WaitClock = std::chrono::steady_clock;

// The start of a wait, and how long ago that was.
class Stopwatch {
 public:
  Stopwatch() noexcept : start_(WaitClock::now()) {}

  // Whether `seconds` whole seconds have passed since the start; zero or less have always passed.
  bool Reached(std::int32_t seconds) const noexcept {
    return seconds <= 0 || WaitClock::now() - start_ >= std::chrono::seconds(seconds);
  }
  // How much of `seconds` is left, never negative.
  WaitClock::duration Left(std::int32_t seconds) const noexcept {
    const WaitClock::duration left =
        start_ + std::chrono::seconds(seconds > 0 ? seconds : 0) - WaitClock::now();
    return left > WaitClock::duration::zero() ? left : WaitClock::duration::zero();
  }

 private:
  WaitClock::time_point start_;
};

}  // namespace corvane::automation
