#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/automation/export.h"
#include "corvane/automation/value.h"

namespace corvane {

namespace automation {
class PumpMailbox;
struct Disposal;
}  // namespace automation

using Args = std::span<const Value>;

enum class MemberKind { PropertyGet, PropertyPut, Method };

// One slot of a class's automation interface. A method's arguments past `required` are optional
// and arrive as the missing marker when the caller leaves them out.
struct CORVANE_EXPORT MemberInfo {
  std::string_view name;
  MemberKind kind;
  std::size_t required = 0;
  std::size_t maximum = 0;
  std::function<Value(Object&, Args)> invoke;
};

// The type information of one public class: names, fixed identifiers and its members in slot
// order. One table per class; dispatch, the Python module and the tests all read it.
struct CORVANE_EXPORT TypeInfo {
  std::string_view class_name;      // "NS_MessageHeader"
  std::string_view interface_name;  // "_NS_MessageHeader"
  std::string_view class_id;        // fixed UUIDs, never changed once released
  std::string_view interface_id;
  bool creatable = false;
  std::vector<MemberInfo> members;

  // Looks a member up by name, ignoring letter case; nullptr when there is none.
  const MemberInfo* Find(std::string_view name, MemberKind kind) const;
};

// The base of every public class. Objects live behind shared pointers (ObjectRef), so what a
// caller holds stays alive while held.
class CORVANE_EXPORT Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  virtual const TypeInfo& Type() const = 0;

  // Dispatch by name, case-insensitive; an unknown member raises kMemberNotSupported.
  Value Get(std::string_view name);
  void Put(std::string_view name, const Value& value);
  Value Call(std::string_view name, std::vector<Value> args = {});
};

// A shared_ptr deleter that destroys the object on the thread that made the deleter, wherever the
// last reference is dropped: there, at once; on another thread the destruction is handed to the
// owner's thread and runs inside its next PumpEvents(); once the owner's thread has ended, nobody
// pumps its sockets any more and the object is destroyed at once where it is dropped. So a
// reference let go on a foreign thread never touches the owner's event pump from there.
class CORVANE_EXPORT OwnerThreadDeleter {
 public:
  // Binds to this thread. `destroyed`, when given, runs right after the object is destroyed.
  explicit OwnerThreadDeleter(void (*destroyed)() = nullptr);
  OwnerThreadDeleter(OwnerThreadDeleter&& other) noexcept;
  OwnerThreadDeleter& operator=(OwnerThreadDeleter&&) = delete;
  ~OwnerThreadDeleter();

  void operator()(Object* object) noexcept;

 private:
  std::shared_ptr<automation::PumpMailbox> mailbox_;
  // Made with the deleter, so that handing the object over never allocates.
  std::unique_ptr<automation::Disposal> disposal_;
};

// Makes an object held through OwnerThreadDeleter, as CreateObject and the class factories make
// client objects.
//
// A client object (NSLookup, Telnet, WhoIs) belongs to the thread that creates it, and so does
// its destruction: its socket is registered with that thread's event pump. One that C++ code
// constructs directly (on the stack, as a member, through std::make_shared or std::make_unique)
// must be destroyed on that thread, or, once that thread has ended, on one thread at a time.
// When references to it may end up on other threads, make it with MakeObject instead.
template <class C, class... A>
std::shared_ptr<C> MakeObject(A&&... args) {
  OwnerThreadDeleter deleter;
  return std::shared_ptr<C>(new C(std::forward<A>(args)...), std::move(deleter));
}

// Helpers that build the slots of a class's table from small lambdas on the concrete class.
template <class C>
struct Members {
  template <class F>
  static MemberInfo Get(std::string_view name, F f) {
    return {name, MemberKind::PropertyGet, 0, 0,
            [f](Object& o, Args) -> Value { return Value(f(static_cast<C&>(o))); }};
  }
  template <class F>
  static MemberInfo Put(std::string_view name, F f) {
    return {name, MemberKind::PropertyPut, 1, 1, [f](Object& o, Args a) -> Value {
              f(static_cast<C&>(o), a[0]);
              return {};
            }};
  }
  // f(C&, Args) -> Value; `required` of `maximum` arguments must be given.
  template <class F>
  static MemberInfo Method(std::string_view name, std::size_t required, std::size_t maximum, F f) {
    return {name, MemberKind::Method, required, maximum,
            [f](Object& o, Args a) -> Value { return f(static_cast<C&>(o), a); }};
  }
};

// Lower case for ASCII letters only. std::tolower follows the process's locale, and under a
// Turkish one 'I' does not fold to 'i', so "id" would stop naming ID.
constexpr char FoldAscii(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive comparison of ASCII member names.
CORVANE_EXPORT bool NamesEqual(std::string_view a, std::string_view b) noexcept;

}  // namespace corvane
