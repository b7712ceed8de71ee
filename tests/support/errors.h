#pragma once

#include <optional>
#include <string>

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

}  // namespace corvane::test
