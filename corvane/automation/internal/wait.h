#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "corvane/automation/event_pump.h"
#include "corvane/automation/internal/clock.h"

namespace corvane::automation {

// The one wait loop of the library: until `limit` seconds have passed since `since` or `done()`
// is true, let this thread's pending events run once and test again. Time is tested first, so a
// limit of 0 or less neither tests `done` nor lets any event run. `limit` is a number of seconds,
// or a callable giving it, read anew on each pass (an event handler may change a timeout while
// the wait runs). Returns whether `done()` ended the wait.
template <typename Limit, typename Done>
bool WaitWithin(const Stopwatch& since, Limit&& limit, Done&& done) {
  auto seconds = [&]() -> std::int32_t {
    if constexpr (std::is_invocable_v<Limit&>) {
      return limit();
    } else {
      return limit;
    }
  };
  auto& pump = EventPump::ThisThread();
  for (;;) {
    const std::int32_t limit = seconds();
    if (since.Reached(limit)) return false;
    if (done()) return true;
    // Events end the pump's wait as they come, so it may wait for what is left of this one:
    // rounded up, so that the wait never wakes just short of its end and spins.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(since.Left(limit)).count();
    pump.PumpOnce(static_cast<int>(std::min<std::int64_t>(left, EventPump::kLongestIdleWait)));
  }
}

// The same for a wait that starts now.
template <typename Limit, typename Done>
bool WaitFor(Limit&& limit, Done&& done) {
  return WaitWithin(Stopwatch(), std::forward<Limit>(limit), std::forward<Done>(done));
}

}  // namespace corvane::automation
