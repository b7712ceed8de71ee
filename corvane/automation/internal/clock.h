#pragma once

#include <cstdint>

namespace corvane::automation {

// Whole seconds from a monotonic clock. Waits measure elapsed time as the difference of two
// readings, so a wall clock that jumps can neither stretch nor cut a timeout.
std::int64_t NowSeconds() noexcept;

}  // namespace corvane::automation
