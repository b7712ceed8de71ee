#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/automation/object.h"
#include "support/errors.h"

// Uses of an object from a thread other than the one that created it.
namespace corvane::test {

// The description of the corvane::Error that `f` raises on a thread of its own, or "(no error)".
inline std::string DescriptionOnAnotherThread(const std::function<void()>& f) {
  std::string description;
  std::thread other([&] { description = DescriptionOf(f); });
  other.join();
  return description;
}

// Every member of the automation interface of `object`, reached by name on another thread (a
// read, a write of 1, a call with as many arguments as it requires), is refused with
// kWrongThread. Extension rows are not reached by name.
inline void ExpectEveryMemberRefusedOnAnotherThread(Object& object) {
  for (const MemberInfo& m : object.Type().members) {
    if (m.extension) continue;
    std::function<void()> use;
    switch (m.kind) {
      case MemberKind::PropertyGet:
        use = [&] { object.Get(m.name); };
        break;
      case MemberKind::PropertyPut:
        use = [&] { object.Put(m.name, 1); };
        break;
      case MemberKind::Method:
        use = [&] { object.Call(m.name, std::vector<Value>(m.required, Value(1))); };
        break;
    }
    EXPECT_EQ(DescriptionOnAnotherThread(use), errors::kWrongThread.description) << m.name;
  }
}

}  // namespace corvane::test
