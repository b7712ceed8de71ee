#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// A method's parameter as the fronts name and type it (snake case, a Python type).
struct CORVANE_EXPORT ParameterInfo {
  std::string_view name;
  std::string_view type = "Any";
};

// One slot of a class's automation interface, or one extension member beyond it. A method's
// arguments past `required` are optional and arrive as the missing marker when the caller leaves
// them out.
//
// Besides what dispatch needs, a row carries what the fronts present: a one-line description,
// the value's type as Python sees it ("bool", "int", "str", "bytes", "Any", a class name; for a
// method, its result), and a method's parameters. A text member typed "bytes" holds binary data
// (wire bytes, a datagram); other text is a name or a string of the protocol. The setters below
// fill them from code, so that a row reads as one expression:
//   M::Get("Raw", ...).Typed("bytes").Doc("The wire form ...")
struct CORVANE_EXPORT MemberInfo {
  std::string_view name;
  MemberKind kind;
  std::size_t required = 0;
  std::size_t maximum = 0;
  std::function<Value(Object&, Args)> invoke;
  std::string_view doc{};
  // Empty on a property write: the value is of the read's type.
  std::string_view type{};
  std::vector<ParameterInfo> parameters{};
  // Beyond the automation interface: C++ and Python reach it, dispatch by name (Get, Put, Call
  // and the entry points) never does, so automation callers see exactly the specified members.
  bool extension = false;
  // For a method whose automation form reports nothing about how its wait ended: the same call,
  // answering whether it got what it waited for (a boolean). Python calls this one instead.
  std::function<Value(Object&, Args)> outcome{};

  MemberInfo Doc(std::string_view text) && {
    doc = text;
    return std::move(*this);
  }
  MemberInfo Typed(std::string_view python_type) && {
    type = python_type;
    return std::move(*this);
  }
  MemberInfo Parameters(std::vector<ParameterInfo> list) && {
    parameters = std::move(list);
    return std::move(*this);
  }
  MemberInfo Extension() && {
    extension = true;
    return std::move(*this);
  }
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

  // Looks a member of the automation interface up by name, ignoring letter case; nullptr when
  // there is none. Extension members are not found here.
  const MemberInfo* Find(std::string_view name, MemberKind kind) const;
  // The same over every row, extension members included.
  const MemberInfo* FindAny(std::string_view name, MemberKind kind) const;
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

// Calls a method row of `object`'s table with the checks of dispatch by name (too many
// arguments, a required one missing); optional ones left out arrive as the missing marker. With
// `outcome`, a row that has one answers through it. Extension rows are called the same way.
CORVANE_EXPORT Value CallMethod(Object& object, const MemberInfo& method, std::vector<Value> args,
                                bool outcome = false);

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

namespace automation {

// The Python type of what a property read of C++ type R returns.
template <class R>
constexpr std::string_view PythonTypeOf() {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<T>) {
    return "int";
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return "str";
  } else {
    return "Any";  // a Value, or an object the row names with Typed()
  }
}

}  // namespace automation

// Helpers that build the slots of a class's table from small lambdas on the concrete class.
template <class C>
struct Members {
  template <class F>
  static MemberInfo Get(std::string_view name, F f) {
    using R = decltype(f(std::declval<C&>()));
    MemberInfo m{name, MemberKind::PropertyGet, 0, 0,
                 [f](Object& o, Args) -> Value { return Value(f(static_cast<C&>(o))); }};
    m.type = automation::PythonTypeOf<R>();
    return m;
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
    MemberInfo m{name, MemberKind::Method, required, maximum,
                 [f](Object& o, Args a) -> Value { return f(static_cast<C&>(o), a); }};
    m.type = "None";
    return m;
  }
  // A method as above whose Python form returns `g(C&, Args)` (whether it got what it waited
  // for) instead.
  template <class F, class G>
  static MemberInfo WaitingMethod(std::string_view name, std::size_t required, std::size_t maximum,
                                  F f, G g) {
    MemberInfo m = Method(name, required, maximum, f);
    m.outcome = [g](Object& o, Args a) -> Value { return Value(g(static_cast<C&>(o), a)); };
    m.type = "bool";
    return m;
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
