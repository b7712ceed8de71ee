#include "wrapper.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/automation/error.h"
#include "values.h"

namespace corvane::python {

namespace {

std::vector<Value> ToValues(const py::args& args) {
  std::vector<Value> values;
  values.reserve(args.size());
  for (const py::handle& a : args) values.push_back(ToValue(a));
  return values;
}

// Runs a call into the library with Corvane errors turned into Python ones. The interpreter
// lock is let go meanwhile, so other Python threads run while this one waits on the network.
template <class F>
auto Dispatch(F&& f) {
  try {
    py::gil_scoped_release release;
    return f();
  } catch (const Error& e) {
    RaisePython(e);
  }
}

// Drops a reference with the interpreter lock let go when it is the last one, so the object is
// destroyed meanwhile: a Telnet's close waits for the peer to take what was sent, and other
// Python threads run during that wait. The caller holds the lock.
template <class T>
void DropHoldingNoLock(std::shared_ptr<T>& object) {
  if (object.use_count() != 1) {
    object.reset();
    return;
  }
  py::gil_scoped_release release;
  object.reset();
}

// corvane.MemberError (error 438, an AttributeError too) in Python's own words: `text` names
// the member and the class. `object` lets the traceback suggest a member of a similar name.
[[noreturn]] void RaiseMemberError(const std::string& name, const std::string& class_name,
                                   const std::string& text, const py::handle& object) {
  const Error e(errors::kMemberNotSupported);
  py::object error = Extension().attr("MemberError")(e.number(), e.source(), e.description(), name,
                                                     class_name, text);
  if (object) error.attr("obj") = object;
  PyErr_SetObject(error.get_type().ptr(), error.ptr());
  throw py::error_already_set();
}

// Why `name` cannot be read (`kind` PropertyGet) or written (PropertyPut) on this object.
[[noreturn]] void RaiseNoMember(const Object& o, const std::string& name, MemberKind kind,
                                const py::handle& object) {
  const std::string class_name(o.Type().class_name);
  const MemberKind other =
      kind == MemberKind::PropertyGet ? MemberKind::PropertyPut : MemberKind::PropertyGet;
  if (const MemberInfo* m = o.Type().FindAny(name, other)) {
    RaiseMemberError(name, class_name,
                     "property '" + std::string(m->name) + "' of '" + class_name +
                         "' object has no " +
                         (kind == MemberKind::PropertyGet ? "getter" : "setter"),
                     object);
  }
  RaiseMemberError(name, class_name, "'" + class_name + "' object has no attribute '" + name + "'",
                   object);
}

}  // namespace

void RaisePython(const Error& e) {
  py::gil_scoped_acquire acquire;
  const char* type = e.number() == errors::kMemberNotSupported ? "MemberError" : "Error";
  py::object error = Extension().attr(type)(e.number(), e.source(), e.description());
  PyErr_SetObject(error.get_type().ptr(), error.ptr());
  throw py::error_already_set();
}

class Graveyard {
 public:
  // While the owner thread runs, the object waits for it; after, nobody pumps its events any
  // more and it can go at once, here. The caller holds the interpreter lock.
  void Bury(std::shared_ptr<void> object) {
    std::unique_lock lock(mutex_);
    if (owner_running_) {
      dead_.push_back(std::move(object));
      return;
    }
    lock.unlock();
    DropHoldingNoLock(object);
  }

  // On the owner thread, holding the interpreter lock: destroys what was buried, the lock let go
  // meanwhile.
  void Empty() {
    std::vector<std::shared_ptr<void>> dead = TakeDead();
    if (dead.empty()) return;
    py::gil_scoped_release release;
    dead.clear();
  }

  // When the owner thread ends, after its Python state has gone (so without the lock).
  void OwnerEnds() {
    {
      std::lock_guard lock(mutex_);
      owner_running_ = false;
    }
    TakeDead().clear();
  }

 private:
  std::vector<std::shared_ptr<void>> TakeDead() {
    std::vector<std::shared_ptr<void>> dead;
    std::lock_guard lock(mutex_);
    dead.swap(dead_);
    return dead;
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<void>> dead_;
  bool owner_running_ = true;
};

namespace {

// The graveyard of this thread. What was buried goes when the thread ends at the latest.
struct ThreadGraveyard {
  std::shared_ptr<Graveyard> graveyard = std::make_shared<Graveyard>();
  ~ThreadGraveyard() { graveyard->OwnerEnds(); }
};

constexpr const char* kClearHook = "corvane.graveyard";

// Python clears a thread's state (its dictionary included) before join() on that thread
// returns, but C++ ends the thread's own storage only after that. A capsule in the thread
// state's dictionary empties the graveyard at the earlier moment, so a caller that joined the
// thread finds its objects gone. A thread may get a new Python state later: each gets a hook.
void HookIntoThreadState(const std::shared_ptr<Graveyard>& graveyard) {
  PyObject* dict = PyThreadState_GetDict();
  if (dict == nullptr || PyDict_GetItemString(dict, kClearHook) != nullptr) return;
  py::capsule hook(new std::shared_ptr<Graveyard>(graveyard), [](void* p) {
    auto* held = static_cast<std::shared_ptr<Graveyard>*>(p);
    (*held)->Empty();
    delete held;
  });
  if (PyDict_SetItemString(dict, kClearHook, hook.ptr()) != 0) throw py::error_already_set();
}

}  // namespace

const std::shared_ptr<Graveyard>& ThisThreadGraveyard() {
  thread_local ThreadGraveyard graveyard;
  HookIntoThreadState(graveyard.graveyard);
  return graveyard.graveyard;
}

void Bury(Graveyard& graveyard, std::shared_ptr<void> held) { graveyard.Bury(std::move(held)); }

void EmptyGraveyard(Graveyard& graveyard) { graveyard.Empty(); }

Wrapper::Wrapper(ObjectRef object)
    : object_(std::move(object)),
      owner_(std::this_thread::get_id()),
      graveyard_(ThisThreadGraveyard()) {}

// A wrapper goes only where the interpreter lock is held: in the deallocation of its Python
// object, or as a temporary of the module's own code.
Wrapper::~Wrapper() {
  if (!object_) return;
  if (std::this_thread::get_id() != owner_) {
    graveyard_->Bury(std::move(object_));
    return;
  }
  DropHoldingNoLock(object_);
}

const ObjectRef& Wrapper::object() const {
  if (std::this_thread::get_id() != owner_) {
    RaisePython(Error(errors::kWrongThread));
  }
  graveyard_->Empty();  // objects of this thread let go elsewhere
  return object_;
}

py::object Wrapper::GetAttribute(const py::handle& self, const std::string& name) const {
  const ObjectRef& o = object();
  if (const MemberInfo* m = o->Type().FindAny(name, MemberKind::Method)) {
    // Another letter case of a method: the class's own, with its parameter names.
    const py::str canonical{std::string(m->name)};
    if (name != std::string(m->name) && py::hasattr(self.get_type(), canonical)) {
      return self.attr(canonical);
    }
    return py::cast(BoundMethod(*this, std::string(m->name)));
  }
  return Get(self, name);
}

py::object Wrapper::Get(const py::handle& self, const std::string& name) const {
  const ObjectRef& o = object();
  const MemberInfo* m = o->Type().FindAny(name, MemberKind::PropertyGet);
  if (m == nullptr) RaiseNoMember(*o, name, MemberKind::PropertyGet, self);
  return FromMember(*m, Dispatch([&] { return m->invoke(*o, {}); }));
}

void Wrapper::SetAttribute(const py::handle& self, const std::string& name,
                           const py::handle& value) const {
  const ObjectRef& o = object();
  const MemberInfo* m = o->Type().FindAny(name, MemberKind::PropertyPut);
  if (m == nullptr) RaiseNoMember(*o, name, MemberKind::PropertyPut, self);
  const Value v = ToValue(value);
  Dispatch([&] { m->invoke(*o, Args(&v, 1)); });
}

py::object Wrapper::Call(const std::string& name, std::vector<Value> args) const {
  const ObjectRef& o = object();
  const MemberInfo* m = o->Type().FindAny(name, MemberKind::Method);
  if (m == nullptr) {
    const std::string class_name(o->Type().class_name);
    RaiseMemberError(name, class_name, "'" + class_name + "' object has no method '" + name + "'",
                     py::handle());
  }
  return FromMember(*m, Dispatch([&] { return CallMethod(*o, *m, std::move(args), true); }));
}

py::list Wrapper::Members() const {
  py::list names;
  std::vector<std::string_view> seen;
  for (const MemberInfo& m : object()->Type().members) {
    if (std::find(seen.begin(), seen.end(), m.name) != seen.end()) continue;
    seen.push_back(m.name);
    names.append(py::str(std::string(m.name)));
  }
  return names;
}

std::size_t CollectionWrapper::Length() const {
  return static_cast<std::size_t>(std::static_pointer_cast<Collection>(object())->Count());
}

py::object CollectionWrapper::Item(std::ptrdiff_t index) const {
  const auto& c = static_cast<const Collection&>(*object());
  const std::ptrdiff_t count = c.Count();
  if (index < 0) index += count;
  if (index < 0 || index >= count) throw py::index_error("collection index out of range");
  return FromValue(*(c.begin() + index));
}

py::list CollectionWrapper::Items() const {
  py::list items;
  for (const Value& v : static_cast<const Collection&>(*object())) items.append(FromValue(v));
  return items;
}

py::object BoundMethod::Call(const py::args& args) const {
  return target_.Call(name_, ToValues(args));
}

bool HoldsConstructed(const py::handle& object, const std::type_info& type) {
  const py::detail::type_info* info = py::detail::get_type_info(type);
  if (info == nullptr || !PyObject_TypeCheck(object.ptr(), info->type)) return false;
  // Only the module's own classes exist (they cannot be subclassed), so the instance has one
  // C++ object, the first.
  auto* instance = reinterpret_cast<py::detail::instance*>(object.ptr());
  return instance->get_value_and_holder().holder_constructed();
}

void RaiseNotConstructed(const py::handle& object, const std::type_info& type) {
  const py::detail::type_info* info = py::detail::get_type_info(type);
  const std::string expected = info ? info->type->tp_name : "corvane.Object";
  if (info == nullptr || !PyObject_TypeCheck(object.ptr(), info->type)) {
    throw py::type_error(expected + " expected, not " + Py_TYPE(object.ptr())->tp_name);
  }
  throw py::type_error("this " + expected +
                       " was made by Python and holds no Corvane object: corvane objects come "
                       "from corvane.CreateObject and the functions named after the classes");
}

namespace {

// A member function of T bound as a method that first checks what its self holds.
template <class T, class R, class... A>
auto OnConstructed(R (T::*member)(A...) const) {
  return [member](const py::handle& self, A... args) -> R {
    return (Constructed<T>(self).*member)(std::forward<A>(args)...);
  };
}

// Python may not make the module's objects itself: every one is built by the module around a
// Corvane object.
template <class Class>
void RefuseNew(Class& c) {
  const std::string name = "corvane." + std::string(py::str(c.attr("__name__")));
  c.def_static("__new__", [name](const py::args&, const py::kwargs&) -> py::object {
    throw py::type_error(name +
                         " cannot be created directly: corvane objects come from "
                         "corvane.CreateObject and the functions named after the classes");
  });
}

}  // namespace

void DefineWrappers(py::module_& m) {
  // Collection and Method carry a __dict__, only so that their layouts differ from Object's and
  // from each other's: Python then refuses to assign one's __class__ to another, which would run
  // one C++ type's code on memory that holds the other.
  py::class_<Wrapper> object(m, "Object",
                             "A Corvane object. Its properties and methods are reached by name, in "
                             "any letter case; an unknown name raises corvane.MemberError (error "
                             "438).");
  object
      .def("__getattr__",
           [](const py::handle& self, const std::string& name) {
             return Constructed<Wrapper>(self).GetAttribute(self, name);
           })
      .def("__setattr__",
           [](const py::handle& self, const std::string& name, const py::handle& value) {
             Constructed<Wrapper>(self).SetAttribute(self, name, value);
           })
      .def("__dir__", OnConstructed(&Wrapper::Members))
      .def("__eq__",
           [](const py::handle& a, const py::handle& b) {
             const Wrapper& w = Constructed<Wrapper>(a);
             return HoldsConstructed(b, typeid(Wrapper)) && w.SameObject(b.cast<const Wrapper&>());
           })
      .def("__hash__", OnConstructed(&Wrapper::Hash))
      .def("__repr__",
           [](const py::handle& self) {
             return "<corvane." + Constructed<Wrapper>(self).ClassName() + " object>";
           })
      .def_property_readonly("ClassName", OnConstructed(&Wrapper::ClassName),
                             "the Corvane class name");
  RefuseNew(object);
  py::class_<CollectionWrapper, Wrapper> collection(
      m, "Collection",
      "An ordered collection: len(), iteration and indexing from 0; Count and Item (from 1) as "
      "in the library.",
      py::is_final(), py::dynamic_attr());
  collection.def("__len__", OnConstructed(&CollectionWrapper::Length))
      .def("__getitem__", OnConstructed(&CollectionWrapper::Item))
      .def("__iter__", [](const py::handle& self) {
        return py::iter(Constructed<CollectionWrapper>(self).Items());
      });
  RefuseNew(collection);
  py::class_<BoundMethod> method(m, "Method", "A method of a Corvane object, bound to it.",
                                 py::is_final(), py::dynamic_attr());
  method.def("__call__", OnConstructed(&BoundMethod::Call))
      .def("__repr__", [](const py::handle& self) {
        return "<corvane method " + Constructed<BoundMethod>(self).name() + ">";
      });
  RefuseNew(method);
  // Object is the base of Collection, so it cannot be final. The package makes one class per
  // Corvane class from it, then refuses any further subclass (a class made in Python could
  // never hold a Corvane object).
}

}  // namespace corvane::python
