#pragma once

#include <functional>
#include <string_view>

#include "corvane/automation/object.h"

// The C++-only members that scripts need besides a class's automation interface (the server
// port of a resolver, the accepted answer's header), reached by name like the others.
namespace corvane::python {

struct Extension {
  std::string_view class_name;
  std::string_view name;
  std::function<Value(Object&)> get;
  std::function<void(Object&, const Value&)> put;  // empty for a read-only member
};

// The extension of this object's class with this name (letter case ignored), or nullptr.
const Extension* FindExtension(const Object& object, std::string_view name);
// Every extension of this object's class.
std::vector<const Extension*> ExtensionsOf(const Object& object);

}  // namespace corvane::python
