#pragma once

#include <pybind11/pybind11.h>

// corvane.decode: a whole DNS message taken apart by the library's public decoder.
namespace corvane::python {

void DefineDecode(pybind11::module_& m);

}  // namespace corvane::python
