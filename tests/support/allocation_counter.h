#pragma once

#include <cstdint>

namespace corvane::test {

// How many times operator new has run in this process so far (the library's allocations
// included). Linking allocation_counter.cpp replaces the global operator new to count.
std::uint64_t AllocationCount() noexcept;

}  // namespace corvane::test
