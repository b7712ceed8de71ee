#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/automation/object.h"

namespace corvane::python {

namespace py = pybind11;

// Objects whose last handle went on another thread than their own, kept until their thread can
// destroy them: an object's socket is registered with its thread's event pump, which only that
// thread may touch while it lives.
class Graveyard;

// This thread's graveyard. The caller holds the interpreter lock.
const std::shared_ptr<Graveyard>& ThisThreadGraveyard();
// Hands `held` (the last reference to something on its thread's pump) to the graveyard of that
// thread, or destroys it at once when that thread has ended; on the owner thread, the graveyard
// is emptied. Both with the interpreter lock held.
void Bury(Graveyard& graveyard, std::shared_ptr<void> held);
void EmptyGraveyard(Graveyard& graveyard);

// A Python handle on one Corvane object. Attribute access goes through the object's member table
// by name (any letter case), extension members included.
// The object belongs to the thread that made the handle: a use from any other thread is refused,
// since the object's socket and events live on that thread.
class Wrapper {
 public:
  explicit Wrapper(ObjectRef object);
  Wrapper(const Wrapper&) = default;
  Wrapper& operator=(const Wrapper&) = delete;
  // On another thread than the owner's, the object is handed to the owner's graveyard instead.
  ~Wrapper();

  const ObjectRef& object() const;  // checks the thread
  std::string ClassName() const { return std::string(object_->Type().class_name); }

  // By name in any letter case, through the object's table with its extension rows: what
  // `__getattr__` finds (a method, bound, or a property's value), a property read, a property
  // write and a method call. A method that waits answers with its outcome (whether it got what
  // it waited for). Members unknown in that use raise corvane.MemberError naming them; `self` is
  // this wrapper's Python object.
  py::object GetAttribute(const py::handle& self, const std::string& name) const;
  py::object Get(const py::handle& self, const std::string& name) const;
  void SetAttribute(const py::handle& self, const std::string& name, const py::handle& value) const;
  py::object Call(const std::string& name, std::vector<Value> args) const;
  // The names of every member, extension members included.
  py::list Members() const;
  bool SameObject(const Wrapper& other) const { return object_ == other.object_; }
  std::size_t Hash() const { return std::hash<Object*>()(object_.get()); }

 private:
  ObjectRef object_;
  std::thread::id owner_;
  std::shared_ptr<Graveyard> graveyard_;
};

// A Collection as a Python sequence: len(), iteration in order and indexing from 0 (negative
// indices count from the end). Its automation members (Count, Item from 1, Add) stay reachable.
class CollectionWrapper : public Wrapper {
 public:
  using Wrapper::Wrapper;
  std::size_t Length() const;
  py::object Item(std::ptrdiff_t index) const;
  py::list Items() const;
};

// A method of an object, bound to it: calling it calls the method by name.
class BoundMethod {
 public:
  BoundMethod(Wrapper target, std::string name)
      : target_(std::move(target)), name_(std::move(name)) {}
  py::object Call(const py::args& args) const;
  const std::string& name() const { return name_; }

 private:
  Wrapper target_;
  std::string name_;
};

// Whether `object` is a Python object of the module's type for `type` (or one derived from it)
// that holds a constructed C++ object. Python can make one that holds none (the base type's
// __new__ called directly), and a method can be called with any object as its self.
bool HoldsConstructed(const py::handle& object, const std::type_info& type);

// Raises TypeError: `object` is not what HoldsConstructed asks for.
[[noreturn]] void RaiseNotConstructed(const py::handle& object, const std::type_info& type);

// The C++ object in `object`; TypeError, instead of a read of memory where no object was
// built, unless HoldsConstructed.
template <class T>
const T& Constructed(const py::handle& object) {
  if (!HoldsConstructed(object, typeid(T))) RaiseNotConstructed(object, typeid(T));
  return object.cast<const T&>();
}

// Raises corvane.Error (or corvane.MemberError, an AttributeError too, for error 438) for a
// Corvane error caught in C++.
[[noreturn]] void RaisePython(const Error& e);

// Runs a call into the library (with the interpreter lock held) with its errors raised as
// corvane.Error.
template <class F>
auto Guarded(F&& f) {
  try {
    return f();
  } catch (const Error& e) {
    RaisePython(e);
  }
}

void DefineWrappers(py::module_& m);

}  // namespace corvane::python
