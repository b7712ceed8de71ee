#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/automation/error.h"

namespace corvane::test {

// The number of the corvane::Error a callable raises, or nullopt when it raises none.
template <class F>
std::optional<int> ErrorOf(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return std::nullopt;
}

// The description of the corvane::Error a callable raises, or "(no error)".
template <class F>
std::string DescriptionOf(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.description();
  }
  return "(no error)";
}

// Runs the callable once and expects it to raise exactly this error, from Corvane.
inline void ExpectError(const std::function<void()>& f, std::int32_t number,
                        std::string_view description) {
  try {
    f();
    ADD_FAILURE() << "no error raised, expected " << number << " " << description;
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), number);
    EXPECT_EQ(e.description(), description);
    EXPECT_EQ(e.source(), "Corvane");
  }
}

}  // namespace corvane::test
