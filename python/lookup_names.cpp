#include "lookup_names.h"

#include "corvane/resolver/reverse_names.h"

namespace corvane::python {

std::optional<std::string> ReverseNameOf(std::string_view text) {
  return resolver::ReverseLookupName(text);
}

namespace {

// A NUL ends the text for the address parser and the C library, so "1.2.3.4\0evil" would be
// asked as 1.2.3.4: refused as Python refuses one in a path or a host name.
std::string WithoutNul(std::string text) {
  if (text.find('\0') != std::string::npos) {
    throw pybind11::value_error("lookup_many: embedded null character in a name");
  }
  return text;
}

}  // namespace

std::optional<std::string> NameText(const pybind11::handle& name) {
  if (pybind11::isinstance<pybind11::bytes>(name)) return WithoutNul(name.cast<std::string>());
  PyObject* latin1 = PyUnicode_AsLatin1String(name.ptr());
  if (latin1 == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return WithoutNul(pybind11::reinterpret_steal<pybind11::bytes>(latin1).cast<std::string>());
}

}  // namespace corvane::python
