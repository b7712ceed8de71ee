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

// Every member of `object`, reached on another thread (a read, a write of 1, a call with as many
// arguments as it requires), is refused with kWrongThread: the automation interface by name, and
// the extension rows, which dispatch by name does not find, through their own entries.
inline void ExpectEveryMemberRefusedOnAnotherThread(Object& object) {
  for (const MemberInfo& m : object.Type().members) {
    std::vector<Value> args;
    if (m.kind == MemberKind::PropertyPut) args.emplace_back(1);
    if (m.kind == MemberKind::Method) args.assign(m.required, Value(1));
    std::function<void()> use;
    if (m.extension) {
      use = [&object, &m, &args] { m.invoke(object, args); };
    } else if (m.kind == MemberKind::PropertyGet) {
      use = [&object, &m] { object.Get(m.name); };
    } else if (m.kind == MemberKind::PropertyPut) {
      use = [&object, &m] { object.Put(m.name, 1); };
    } else {
      use = [&object, &m, &args] { object.Call(m.name, args); };
    }
    EXPECT_EQ(DescriptionOnAnotherThread(use), errors::kWrongThread.description) << m.name;
  }
}

}  // namespace corvane::test
