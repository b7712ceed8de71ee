#include "lookup_names.h"

#include "corvane/resolver/reverse_names.h"

namespace corvane::python {

std::optional<std::string> ReverseNameOf(std::string_view text) {
  return resolver::ReverseLookupName(text);
}

std::optional<std::string> NameText(const pybind11::handle& name) {
  if (pybind11::isinstance<pybind11::bytes>(name)) return name.cast<std::string>();
  PyObject* latin1 = PyUnicode_AsLatin1String(name.ptr());
  if (latin1 == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return pybind11::reinterpret_steal<pybind11::bytes>(latin1).cast<std::string>();
}

}  // namespace corvane::python
