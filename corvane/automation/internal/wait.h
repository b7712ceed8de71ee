#pragma once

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
  while (!since.Reached(seconds())) {
    if (done()) return true;
    PumpEvents();
  }
  return false;
}

// The same for a wait that starts now.
template <typename Limit, typename Done>
bool WaitFor(Limit&& limit, Done&& done) {
  return WaitWithin(Stopwatch(), std::forward<Limit>(limit), std::forward<Done>(done));
}

}  // namespace corvane::automation
