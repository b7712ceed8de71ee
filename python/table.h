#pragma once

#include <pybind11/pybind11.h>

// The member tables of the library's public classes as Python data, from which the package
// makes one Python class per Corvane class and the build writes the type stubs.
namespace corvane::python {

void DefineTables(pybind11::module_& m);

}  // namespace corvane::python
