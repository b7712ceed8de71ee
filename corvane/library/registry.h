#pragma once

#include <string_view>
#include <vector>

#include "corvane/automation/object.h"

namespace corvane {

// Creates one of the library's creatable classes by its registered name ("Corvane.NSLookup",
// any letter case); every other name, and a class unregistered with UnregisterClasses, is
// refused with kCannotCreateObject.
ObjectRef CreateObject(std::string_view prog_id);

namespace library {

struct CreatableClass {
  std::string_view prog_id;
  const TypeInfo& (*type)();
  ObjectRef (*create)();
};

// The fixed list of creatable classes, in registration order.
const std::vector<CreatableClass>& CreatableClasses();

// Whether two class or interface identifiers are the same UUID: letter case is ignored and
// either may stand in braces.
bool SameId(std::string_view a, std::string_view b) noexcept;

// The creatable class with this class identifier (letter case ignored, braces allowed), or
// nullptr.
const CreatableClass* FindByClassId(std::string_view class_id);

// The in-process registry of class names. The library starts with every creatable class
// registered; UnregisterClasses takes them off (CreateObject then refuses them) until
// RegisterClasses puts them back. Both are idempotent and safe from any thread; nothing is
// written anywhere else.
void RegisterClasses() noexcept;
void UnregisterClasses() noexcept;
bool IsRegistered(std::string_view prog_id) noexcept;

}  // namespace library
}  // namespace corvane
