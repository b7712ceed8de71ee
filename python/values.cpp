/*
 * Converts values in both directions between Python and Corvane. ToValue chooses by Python type,
 * FromValue by the kind of the value, and FromMember first consults the member's declared type,
 * then leaves the rest to FromValue. Text is a string of bytes on the Corvane side, so str maps
 * byte for byte to code points 0 to 255 and survives a round trip. Everything here touches Python
 * objects and needs the interpreter lock.
 */
#include "values.h"

#include <limits>
#include <string>

#include "corvane/automation/collection.h"
#include "wrapper.h"

namespace corvane::python {

namespace {

py::object Nothing() { return Extension().attr("Nothing"); }

// A wrapper made as an instance of the Python class made for the object's class, so that help()
// and the type stubs describe it. Each such class derives from Object and adds only properties
// and methods: its instance holds a Wrapper as Object's does, built here as a constructor of
// Object would build it.
py::object Wrap(ObjectRef object) {
  const std::string name(object->Type().class_name);
  py::dict classes = Extension().attr("_classes");
  // The reference is borrowed and stays valid through the dictionary. A class without an entry is
  // no error: its object comes out as a plain Object.
  PyObject* type = PyDict_GetItemString(classes.ptr(), name.c_str());
  if (type == nullptr) return py::cast(Wrapper(std::move(object)));
  // This allocates the Python object without its C++ part. Taking over the new reference at once
  // means that it is released if a later step throws.
  auto instance = py::reinterpret_steal<py::object>(
      py::detail::make_new_instance(reinterpret_cast<PyTypeObject*>(type)));
  auto* raw = reinterpret_cast<py::detail::instance*>(instance.ptr());
  py::detail::value_and_holder holder =
      raw->get_value_and_holder(py::detail::get_type_info(typeid(Wrapper)));
  // The pointer must be set before init_instance, which builds the owning holder around it.
  // HoldsConstructed tests for that holder, so without it every later use of the instance would be
  // refused.
  holder.value_ptr() = new Wrapper(std::move(object));
  holder.type->init_instance(raw, nullptr);
  return instance;
}

Value FromInt(const py::handle& object) {
  int overflow = 0;
  const long long i = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
  // Overflow means beyond 64 bits, and no Python exception is set for it. 2**70 becomes a double
  // here, with the precision a double has.
  if (overflow != 0) {
    const double d = PyLong_AsDouble(object.ptr());  // OverflowError past the largest double
    if (d == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    return Value(d);
  }
  // -1 is both a valid integer and the failure mark, so only a pending exception tells them apart.
  if (i == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  if (i >= std::numeric_limits<std::int16_t>::min() &&
      i <= std::numeric_limits<std::int16_t>::max()) {
    return Value(static_cast<std::int16_t>(i));
  }
  // 32767 took the 16-bit branch above; 32768 comes here and becomes a 32-bit integer, and
  // 3000000000 a double.
  return Value(i);
}

Value FromStr(const py::handle& object) {
  const std::u32string text = object.cast<std::u32string>();
  std::string bytes;
  bytes.reserve(text.size());
  for (const char32_t c : text) {
    // Casting a larger code point to char would silently drop its high bits: U+20AC would turn
    // into the byte 0xAC.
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
  // Latin-1 gives every byte a character, so no content is undecodable. The two UTF-8 bytes of "é"
  // therefore come out as two characters.
  PyObject* s = PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

Value ToValue(const py::handle& object) {
  if (object.is_none()) return Value();
  if (object.is(Nothing())) return Value(nullptr);
  // Must precede the int test: bool is a subclass of int in Python, and True would otherwise
  // become the integer 1.
  if (py::isinstance<py::bool_>(object)) return Value(object.cast<bool>());
  if (py::isinstance<py::int_>(object)) return FromInt(object);
  if (py::isinstance<py::float_>(object)) return Value(object.cast<double>());
  if (py::isinstance<py::str>(object)) return FromStr(object);
  if (py::isinstance<py::bytes>(object)) return Value(object.cast<std::string>());
  if (py::isinstance<py::bytearray>(object)) {
    return Value(std::string(PyByteArray_AsString(object.ptr()),
                             static_cast<std::size_t>(PyByteArray_Size(object.ptr()))));
  }
  // object() checks the thread as well, so a wrapper passed as an argument on a thread other than
  // its owner's raises an error.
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
      // Has to come before Wrap, which reads the object's type without a null check.
      if (!object) return Nothing();
      if (std::dynamic_pointer_cast<Collection>(object)) {
        return py::cast(CollectionWrapper(std::move(object)));
      }
      return Wrap(std::move(object));
    }
  }
  return py::none();
}

// A prefix test, so "bytes | None" counts as binary but "list[bytes]" does not; FromMember handles
// lists separately.
bool IsBinary(const MemberInfo& member) { return member.type.starts_with("bytes"); }

py::bytes TextToBytes(std::string_view text) { return py::bytes(text.data(), text.size()); }

py::object FromMember(const MemberInfo& member, const Value& value) {
  if (value.IsText() && IsBinary(member)) return TextToBytes(*value.ToTextRef());
  // A field of many values (TXT's strings, the types of a bitmap) is a plain list, its items of
  // the type the member names: bytes for character-strings, which need not be text at all.
  if (member.type.starts_with("list[") && value.IsObject()) {
    // A null reference or an object that is no collection fails this cast and falls through to
    // FromValue.
    if (auto items = std::dynamic_pointer_cast<Collection>(value.ToObject())) {
      const bool binary = member.type == "list[bytes]";
      // The list is a copy made at this moment: appending to it leaves the collection unchanged.
      py::list list;
      for (const Value& item : *items) {
        list.append(binary && item.IsText() ? py::object(TextToBytes(*item.ToTextRef()))
                                            : FromValue(item));
      }
      return list;
    }
  }
  return FromValue(value);
}

py::module_ Extension() { return py::module_::import("corvane._corvane"); }

}  // namespace corvane::python
