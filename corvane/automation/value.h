#pragma once

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "corvane/automation/export.h"

namespace corvane {

class Object;
// A reference to an automation object; an empty pointer is the reference to none.
using ObjectRef = std::shared_ptr<Object>;
// Text is immutable once inside a Value, so copies of a value (a whole datagram handed to every
// record of it, say) share one buffer.
using TextRef = std::shared_ptr<const std::string>;

// The loosely typed value that crosses every public member. Text is a byte string: one byte per
// character, embedded zero bytes allowed.
class CORVANE_EXPORT Value {
 public:
  enum class Kind { Empty, Boolean, Int16, Int32, Double, Text, Object, Missing };

  Value() = default;
  Value(bool b) : data_(b) {}
  Value(std::int16_t i) : data_(i) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, std::int16_t>) Value(T i) {
    if constexpr (std::is_signed_v<T> && sizeof(T) <= sizeof(std::int32_t)) {
      data_ = static_cast<std::int32_t>(i);
    } else {
      if (std::in_range<std::int32_t>(i)) {
        data_ = static_cast<std::int32_t>(i);
      } else {
        data_ = static_cast<double>(i);
      }
    }
  }
  Value(double d) : data_(d) {}
  Value(const char* s) : data_(std::make_shared<const std::string>(s)) {}
  Value(std::string s) : data_(std::make_shared<const std::string>(std::move(s))) {}
  Value(std::string_view s) : data_(std::make_shared<const std::string>(s)) {}
  Value(TextRef s);
  Value(ObjectRef o) : data_(std::move(o)) {}
  template <class T>
  requires std::derived_from<T, Object> Value(std::shared_ptr<T> o)
      : data_(ObjectRef(std::move(o))) {}
  Value(std::nullptr_t) : data_(ObjectRef()) {}
  // A raw pointer would otherwise turn silently into a boolean.
  template <class T>
  requires(!std::same_as<std::remove_cv_t<T>, char>) Value(T*)
  = delete;

  // The marker of an optional argument that the caller left out.
  static Value Missing();

  Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
  bool IsEmpty() const noexcept { return kind() == Kind::Empty; }
  bool IsMissing() const noexcept { return kind() == Kind::Missing; }
  bool IsObject() const noexcept { return kind() == Kind::Object; }
  bool IsText() const noexcept { return kind() == Kind::Text; }

  // Conversions by the automation rules: numbers round to nearest, halves to even; out of range
  // raises kOverflow; text that is not numeric (or an object, or a missing marker) raises
  // kTypeMismatch.
  bool ToBool() const;
  std::int16_t ToInt16() const;
  std::int32_t ToInt32() const;
  double ToDouble() const;
  std::string ToText() const;
  // The text without a copy when the value already holds text; converted text otherwise.
  TextRef ToTextRef() const;
  // Raises 13 unless the value is an object reference (possibly to none).
  ObjectRef ToObject() const;

  // The text form used by members that test "the text form is not empty": a missing argument
  // reads as the empty text here, as optional arguments default to it.
  bool TextFormIsEmpty() const;

  friend CORVANE_EXPORT bool operator==(const Value& a, const Value& b);

 private:
  struct MissingTag {
    friend bool operator==(MissingTag, MissingTag) { return true; }
  };
  std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, TextRef, ObjectRef,
               MissingTag>
      data_;
};

// A readable rendering for logs and test failures: text quoted with unprintable bytes escaped,
// numbers and booleans as their text, objects by class name.
CORVANE_EXPORT std::ostream& operator<<(std::ostream& out, const Value& v);

namespace automation {

// Whether a text reads as a number: optional blanks, optional sign, decimal digits with an
// optional fraction and exponent, optional blanks. The empty text is not numeric.
CORVANE_EXPORT bool IsNumeric(std::string_view text);

// Rounds to the nearest integer, halves to even, and checks the range of the target type.
CORVANE_EXPORT std::int16_t RoundToInt16(double d);
CORVANE_EXPORT std::int32_t RoundToInt32(double d);

// Shortest text that reads back as the same double.
CORVANE_EXPORT std::string DoubleToText(double d);

}  // namespace automation
}  // namespace corvane
