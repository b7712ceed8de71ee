#pragma once

#include <pybind11/pybind11.h>

#include "corvane/automation/object.h"
#include "corvane/automation/value.h"

// Corvane values and Python objects, both ways.
namespace corvane::python {

namespace py = pybind11;

// None -> empty; bool; int -> 16-bit or 32-bit integer by range (beyond 32 bits a double, as
// the value's own integer constructor does); float; str -> text, one byte per character
// (code points above 255 raise ValueError); bytes and bytearray -> text; an object wrapper ->
// its object; corvane.Nothing -> the reference to none. Anything else raises TypeError.
Value ToValue(const py::handle& object);

// The inverse: empty and missing -> None; text -> str with one character per byte; an object
// -> a wrapper of its class's Python type (a Collection wrapper for a collection); the
// reference to none -> corvane.Nothing.
py::object FromValue(const Value& value);

// As FromValue, but text of a member whose Python type is bytes (wire bytes, a datagram, a
// record's character-string) comes out as bytes, and the collection of a member typed list[...]
// as a Python list (list[bytes]: each text item as bytes).
py::object FromMember(const MemberInfo& member, const Value& value);

// Whether a member's Python type is bytes (or bytes or None).
bool IsBinary(const MemberInfo& member);

// Bytes as Python bytes.
py::bytes TextToBytes(std::string_view text);

// The extension module, whose Python side (errors, Nothing, the classes) the conversions use.
py::module_ Extension();

// Text as Python str, one character per byte (code points 0-255).
py::str TextToStr(std::string_view text);

}  // namespace corvane::python
