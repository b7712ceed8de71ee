/*
 * Holds one constant table of class name, member name, getter and optional setter, which both
 * lookups scan from the start. The pointers they return stay valid because the table is static and
 * never changes.
 */
#include "extensions.h"

#include <vector>

#include "corvane/automation/error.h"
#include "corvane/resolver/ns_lookup.h"

namespace corvane::python {

namespace {

// The cast is unchecked: a row's functions may be called only on an object whose class name
// matches that row.
NSLookup& Resolver(Object& o) { return static_cast<NSLookup&>(o); }

const std::vector<Extension>& Extensions() {
  static const std::vector<Extension> extensions = {
      {"NSLookup", "ServerPort", [](Object& o) { return Value(Resolver(o).ServerPort()); },
       [](Object& o, const Value& v) {
         const std::int32_t port = v.ToInt32();
         // Checked before the narrowing cast, which would turn 65536 into 0; port 0 itself is
         // accepted.
         if (port < 0 || port > 65535) errors::RaiseOverflow();
         Resolver(o).ServerPort(static_cast<std::uint16_t>(port));
       }},
      {"NSLookup", "LocalPort", [](Object& o) { return Value(Resolver(o).LocalPort()); }, {}},
      {"NSLookup", "AnswerHeader", [](Object& o) { return Value(Resolver(o).AnswerHeader()); }, {}},
      {"NSLookup",
       "AnswerDatagram",
       [](Object& o) {
         const TextRef& datagram = Resolver(o).AnswerDatagram();
         return datagram ? Value(datagram) : Value();
       },
       {}},
  };
  return extensions;
}

}  // namespace

const Extension* FindExtension(const Object& object, std::string_view name) {
  for (const Extension& e : Extensions()) {
    // The class name must match exactly, so a row isn't found through a differently named derived
    // class.
    if (e.class_name == object.Type().class_name && NamesEqual(e.name, name)) return &e;
  }
  return nullptr;
}

std::vector<const Extension*> ExtensionsOf(const Object& object) {
  std::vector<const Extension*> found;
  for (const Extension& e : Extensions()) {
    if (e.class_name == object.Type().class_name) found.push_back(&e);
  }
  return found;
}

}  // namespace corvane::python
