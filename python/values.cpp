#include "values.h"

#include <limits>
#include <string>

#include "corvane/automation/collection.h"
#include "wrapper.h"

namespace corvane::python {

namespace {

py::object Nothing() { return py::module_::import("corvane").attr("Nothing"); }

Value FromInt(const py::handle& object) {
  int overflow = 0;
  const long long i = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
  if (overflow != 0) {
    const double d = PyLong_AsDouble(object.ptr());  // OverflowError past the largest double
    if (d == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    return Value(d);
  }
  if (i == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  if (i >= std::numeric_limits<std::int16_t>::min() &&
      i <= std::numeric_limits<std::int16_t>::max()) {
    return Value(static_cast<std::int16_t>(i));
  }
  return Value(i);
}

Value FromStr(const py::handle& object) {
  const std::u32string text = object.cast<std::u32string>();
  std::string bytes;
  bytes.reserve(text.size());
  for (const char32_t c : text) {
    if (c > 0xFF) {
      throw py::value_error("corvane text holds bytes: character U+" +
                            std::to_string(static_cast<unsigned long>(c)) +
                            " is beyond U+00FF (pass bytes, or encode it first)");
    }
    bytes += static_cast<char>(c);
  }
  return Value(std::move(bytes));
}

}  // namespace

py::str TextToStr(std::string_view text) {
  PyObject* s = PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

Value ToValue(const py::handle& object) {
  if (object.is_none()) return Value();
  if (object.is(Nothing())) return Value(nullptr);
  if (py::isinstance<py::bool_>(object)) return Value(object.cast<bool>());
  if (py::isinstance<py::int_>(object)) return FromInt(object);
  if (py::isinstance<py::float_>(object)) return Value(object.cast<double>());
  if (py::isinstance<py::str>(object)) return FromStr(object);
  if (py::isinstance<py::bytes>(object)) return Value(object.cast<std::string>());
  if (py::isinstance<py::bytearray>(object)) {
    return Value(std::string(PyByteArray_AsString(object.ptr()),
                             static_cast<std::size_t>(PyByteArray_Size(object.ptr()))));
  }
  if (py::isinstance<Wrapper>(object)) return Value(Constructed<Wrapper>(object).object());
  throw py::type_error(std::string("a corvane value cannot be made of a ") +
                       std::string(py::str(object.get_type().attr("__name__"))));
}

py::object FromValue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Missing:
      return py::none();
    case Value::Kind::Boolean:
      return py::bool_(value.ToBool());
    case Value::Kind::Int16:
    case Value::Kind::Int32:
      return py::int_(value.ToInt32());
    case Value::Kind::Double:
      return py::float_(value.ToDouble());
    case Value::Kind::Text:
      return TextToStr(*value.ToTextRef());
    case Value::Kind::Object: {
      ObjectRef object = value.ToObject();
      if (!object) return Nothing();
      if (std::dynamic_pointer_cast<Collection>(object)) {
        return py::cast(CollectionWrapper(std::move(object)));
      }
      return py::cast(Wrapper(std::move(object)));
    }
  }
  return py::none();
}

}  // namespace corvane::python
