// The creatable classes of the library, registered under "Corvane." and the class name.
#include "corvane/library/internal/creatable_classes.h"

#include <atomic>
#include <memory>
#include <utility>

#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/resolver/ns_lookup.h"
#include "corvane/telnet/telnet.h"
#include "corvane/whois/whois.h"

namespace corvane::library {

namespace {

// A client object (its socket on the pump of the thread that created it) is destroyed on that
// thread, whoever holds its last reference; a record-data object, which no pump knows, wherever
// its last reference goes.
enum class Lifetime { kOwnerThread, kAnyThread };

template <class C, Lifetime L>
ObjectRef Create(void (*destroyed)()) {
  if constexpr (L == Lifetime::kOwnerThread) {
    OwnerThreadDeleter deleter(destroyed);
    return std::shared_ptr<C>(new C, std::move(deleter));
  } else {
    return std::shared_ptr<C>(new C, [destroyed](C* object) noexcept {
      delete object;
      if (destroyed != nullptr) destroyed();
    });
  }
}

template <class C, Lifetime L = Lifetime::kOwnerThread>
CreatableClass Creatable(std::string_view prog_id) {
  return {prog_id, &C::TypeInformation, &Create<C, L>};
}

// Whether the classes are registered. The one piece of process-wide state besides the entry
// points' counts: registering is what the entry points are for, and it must be seen by every
// thread. All four classes are registered and unregistered together.
std::atomic<bool>& Registered() noexcept {
  static std::atomic<bool> registered{true};
  return registered;
}

std::string_view WithoutBraces(std::string_view id) noexcept {
  if (id.size() >= 2 && id.front() == '{' && id.back() == '}') return id.substr(1, id.size() - 2);
  return id;
}

}  // namespace

const std::vector<CreatableClass>& CreatableClasses() {
  static const std::vector<CreatableClass> classes = {
      Creatable<NSLookup>("Corvane.NSLookup"),
      Creatable<NS_RDATA_HINFO, Lifetime::kAnyThread>("Corvane.NS_RDATA_HINFO"),
      Creatable<WhoIs>("Corvane.WhoIs"),
      Creatable<Telnet>("Corvane.Telnet"),
  };
  return classes;
}

bool SameId(std::string_view a, std::string_view b) noexcept {
  return NamesEqual(WithoutBraces(a), WithoutBraces(b));
}

const CreatableClass* FindByClassId(std::string_view class_id) {
  for (const CreatableClass& c : CreatableClasses()) {
    if (SameId(c.type().class_id, class_id)) return &c;
  }
  return nullptr;
}

void RegisterClasses() noexcept { Registered().store(true); }
void UnregisterClasses() noexcept { Registered().store(false); }

const CreatableClass* FindRegistered(std::string_view prog_id) noexcept {
  if (!Registered().load()) return nullptr;
  for (const CreatableClass& c : CreatableClasses()) {
    if (NamesEqual(c.prog_id, prog_id)) return &c;
  }
  return nullptr;
}

}  // namespace corvane::library
