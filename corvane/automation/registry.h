#pragma once

#include <string_view>
#include <vector>

#include "corvane/automation/object.h"

namespace corvane {

// Creates one of the library's creatable classes by its registered name ("Corvane.NSLookup");
// every other name is refused with error 429.
ObjectRef CreateObject(std::string_view prog_id);

namespace automation {

struct CreatableClass {
  std::string_view prog_id;
  const TypeInfo& (*type)();
  ObjectRef (*create)();
};

// The fixed list of creatable classes, in registration order.
const std::vector<CreatableClass>& CreatableClasses();

}  // namespace automation
}  // namespace corvane
