#pragma once

#include <string_view>
#include <vector>

#include "corvane/automation/object.h"

// The registry's implementation side: the fixed list of creatable classes and the in-process
// registration that CreateObject and the entry points consult.
namespace corvane::library {

struct CreatableClass {
  std::string_view prog_id;
  const TypeInfo& (*type)();
  // A new object; a client object is held through OwnerThreadDeleter, bound to the calling
  // thread. `destroyed` (may be null) runs right after the object is destroyed.
  ObjectRef (*create)(void (*destroyed)());
};

// The fixed list of creatable classes, in registration order.
const std::vector<CreatableClass>& CreatableClasses();

// Whether two class or interface identifiers are the same UUID: letter case is ignored and
// either may stand in braces.
bool SameId(std::string_view a, std::string_view b) noexcept;

// The creatable class with this class identifier (letter case ignored, braces allowed), or
// nullptr. Registration does not matter: a class factory still creates unregistered classes.
const CreatableClass* FindByClassId(std::string_view class_id);

// The library starts with every creatable class registered; UnregisterClasses takes them off
// (CreateObject then refuses them) until RegisterClasses puts them back. Both are idempotent
// and safe from any thread; nothing is written anywhere else.
void RegisterClasses() noexcept;
void UnregisterClasses() noexcept;

// The registered class with this name (letter case ignored), or nullptr: for any name while
// the classes are unregistered.
const CreatableClass* FindRegistered(std::string_view prog_id) noexcept;

}  // namespace corvane::library
