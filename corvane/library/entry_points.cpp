// The exported entry points, class factories and object handles of the in-process server.
#include "corvane/library/entry_points.h"

#include <atomic>
#include <exception>
#include <new>
#include <string_view>

#include "corvane/library/internal/creatable_classes.h"
#include "corvane/library/object_handle.h"

namespace corvane::library {

namespace {

// What keeps the library from being unloaded: objects created through a factory (counted until
// the object itself is destroyed, whoever holds it last), factories handed out, and locks.
std::atomic<std::int64_t> live_objects{0};
std::atomic<std::int64_t> live_factories{0};
std::atomic<std::int64_t> server_locks{0};

void ObjectDestroyed() noexcept { live_objects.fetch_sub(1); }

// An object that counts towards DllCanUnloadNow until it is destroyed. Dropped on a foreign
// thread, it is destroyed later on its own: the count goes only then, since the library's code
// still runs for it until then.
ObjectRef CreateCounted(const CreatableClass& c) {
  ObjectRef object = c.create(&ObjectDestroyed);
  live_objects.fetch_add(1);
  return object;
}

struct ObjectHandle {
  corvane_object base;
  std::atomic<std::uint32_t> references{1};
  ObjectRef object;
  const CreatableClass* type;
};

ObjectHandle* HandleOf(corvane_object* self) { return reinterpret_cast<ObjectHandle*>(self); }
const ObjectHandle* HandleOf(const corvane_object* self) {
  return reinterpret_cast<const ObjectHandle*>(self);
}

std::uint32_t ObjectAddRef(corvane_object* self) { return ++HandleOf(self)->references; }

std::uint32_t ObjectRelease(corvane_object* self) {
  const std::uint32_t left = --HandleOf(self)->references;
  if (left == 0) delete HandleOf(self);
  return left;
}

// The identifiers and names are string literals, so their views end in a zero byte.
const char* ObjectClassId(const corvane_object* self) {
  return HandleOf(self)->type->type().class_id.data();
}
const char* ObjectClassName(const corvane_object* self) {
  return HandleOf(self)->type->type().class_name.data();
}

constexpr corvane_object_vtbl kObjectVtbl = {ObjectAddRef, ObjectRelease, ObjectClassId,
                                             ObjectClassName};

struct FactoryHandle {
  corvane_class_factory base;
  std::atomic<std::uint32_t> references{1};
  const CreatableClass* type;
};

FactoryHandle* HandleOf(corvane_class_factory* self) {
  return reinterpret_cast<FactoryHandle*>(self);
}

std::uint32_t FactoryAddRef(corvane_class_factory* self) { return ++HandleOf(self)->references; }

std::uint32_t FactoryRelease(corvane_class_factory* self) {
  const std::uint32_t left = --HandleOf(self)->references;
  if (left == 0) {
    delete HandleOf(self);
    live_factories.fetch_sub(1);
  }
  return left;
}

corvane_result FactoryCreateInstance(corvane_class_factory* self, void* outer,
                                     const char* interface_id, corvane_object** object) {
  if (object == nullptr) return CORVANE_E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CORVANE_CLASS_E_NOAGGREGATION;
  const CreatableClass* type = HandleOf(self)->type;
  if (interface_id != nullptr && !SameId(interface_id, CORVANE_IID_UNKNOWN) &&
      !SameId(interface_id, type->type().interface_id)) {
    return CORVANE_E_NOINTERFACE;
  }
  try {
    auto* handle = new ObjectHandle{{&kObjectVtbl}, {1}, CreateCounted(*type), type};
    *object = &handle->base;
    return CORVANE_S_OK;
  } catch (const std::bad_alloc&) {
    return CORVANE_E_OUTOFMEMORY;
  } catch (...) {
    // Creation failed (a resolver's local port in use, say); nothing is left behind.
    return CORVANE_E_FAIL;
  }
}

corvane_result FactoryLockServer(corvane_class_factory*, int lock) {
  if (lock != 0) {
    server_locks.fetch_add(1);
    return CORVANE_S_OK;
  }
  // An unlock without a lock gives nothing back. The test and the decrement are one step, so two
  // threads that unlock the last lock at once cannot both take it.
  std::int64_t held = server_locks.load();
  while (held > 0 && !server_locks.compare_exchange_weak(held, held - 1)) {
  }
  return CORVANE_S_OK;
}

constexpr corvane_class_factory_vtbl kFactoryVtbl = {FactoryAddRef, FactoryRelease,
                                                     FactoryCreateInstance, FactoryLockServer};

}  // namespace

ObjectRef ObjectOfHandle(const corvane_object* handle) noexcept {
  return handle != nullptr ? HandleOf(handle)->object : nullptr;
}

}  // namespace corvane::library

using namespace corvane::library;

extern "C" {

corvane_result DllRegisterServer(void) {
  RegisterClasses();
  return CORVANE_S_OK;
}

corvane_result DllUnregisterServer(void) {
  UnregisterClasses();
  return CORVANE_S_OK;
}

corvane_result DllGetClassObject(const char* class_id, const char* interface_id, void** factory) {
  if (factory == nullptr) return CORVANE_E_POINTER;
  *factory = nullptr;
  if (class_id == nullptr) return CORVANE_E_INVALIDARG;
  const CreatableClass* type = FindByClassId(class_id);
  if (type == nullptr) return CORVANE_CLASS_E_CLASSNOTAVAILABLE;
  if (interface_id != nullptr && !SameId(interface_id, CORVANE_IID_CLASS_FACTORY) &&
      !SameId(interface_id, CORVANE_IID_UNKNOWN)) {
    return CORVANE_E_NOINTERFACE;
  }
  auto* handle = new (std::nothrow) FactoryHandle{{&kFactoryVtbl}, {1}, type};
  if (handle == nullptr) return CORVANE_E_OUTOFMEMORY;
  live_factories.fetch_add(1);
  *factory = &handle->base;
  return CORVANE_S_OK;
}

corvane_result DllCanUnloadNow(void) {
  const bool in_use =
      live_objects.load() > 0 || live_factories.load() > 0 || server_locks.load() > 0;
  return in_use ? CORVANE_S_FALSE : CORVANE_S_OK;
}

}  // extern "C"
