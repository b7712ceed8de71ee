/*
 * Copies the library's member descriptions into plain Python lists, dictionaries and strings.
 * Classes walks the public classes and has Row turn each member into a dictionary, and
 * DefineTables exposes the result as _tables(). Each call builds a new structure, so a caller may
 * change what it gets without touching the library's tables.
 */
#include "table.h"

#include <string>

#include "corvane/library/registry.h"

namespace corvane::python {

namespace {

namespace py = pybind11;

// The length is passed because a string_view need not end in a zero byte.
py::str Str(std::string_view s) { return py::str(s.data(), s.size()); }

const char* KindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::PropertyGet:
      return "get";
    case MemberKind::PropertyPut:
      return "put";
    case MemberKind::Method:
      return "method";
  }
  return "method";
}

py::dict Row(const MemberInfo& m) {
  py::dict row;
  row["name"] = Str(m.name);
  row["kind"] = KindName(m.kind);
  row["doc"] = Str(m.doc);
  row["type"] = Str(m.type);
  row["required"] = m.required;
  row["maximum"] = m.maximum;
  py::list parameters;
  for (const ParameterInfo& p : m.parameters)
    parameters.append(py::make_tuple(Str(p.name), Str(p.type)));
  row["parameters"] = parameters;
  row["extension"] = m.extension;
  // Only whether an outcome is set crosses over, not the outcome itself.
  row["outcome"] = static_cast<bool>(m.outcome);
  return row;
}

py::list Classes() {
  py::list classes;
  for (const TypeInfo* t : PublicClasses()) {
    py::dict c;
    c["name"] = Str(t->class_name);
    c["interface"] = Str(t->interface_name);
    c["creatable"] = t->creatable;
    py::list members;
    // A property that can be both read and written takes two rows of the same name, one "get" and
    // one "put".
    for (const MemberInfo& m : t->members) members.append(Row(m));
    c["members"] = members;
    classes.append(c);
  }
  return classes;
}

}  // namespace

void DefineTables(py::module_& m) {
  m.def("_tables", &Classes,
        "Every public class with its members: name, kind (get, put, method), doc, Python type, "
        "argument counts, parameters, and whether it is an extension member or answers with "
        "its outcome.");
}

}  // namespace corvane::python
