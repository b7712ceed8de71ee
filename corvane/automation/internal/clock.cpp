/*
 * Reads the monotonic clock in whole seconds, truncated, so only the difference between two
 * readings means anything.
 */
#include "corvane/automation/internal/clock.h"

#include <chrono>

namespace corvane::automation {

std::int64_t NowSeconds() noexcept {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace corvane::automation
