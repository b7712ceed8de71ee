#pragma once

#include <pybind11/pybind11.h>

// corvane.decode: a whole DNS message taken apart by the library's public decoder; and
// corvane.record_text: one record's data as dig prints it.
namespace corvane::python {

void DefineDecode(pybind11::module_& m);

}  // namespace corvane::python
