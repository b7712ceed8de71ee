#pragma once

#include <pybind11/pybind11.h>

// corvane.lookup_many: many names resolved at once through the library's bulk resolver, one
// result per name in input order (or as they finish), the names pulled from any iterable only as
// the window has room.
namespace corvane::python {

void DefineLookupMany(pybind11::module_& m);

}  // namespace corvane::python
