#include "corvane/automation/value.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ostream>
#include <utility>

#include "corvane/automation/error.h"
#include "corvane/automation/object.h"

namespace corvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the first significant digit of unsigned numeric text ("12e3" gives 4,
// "0.05" gives -2), read from the text itself: strtod would read it by the process's locale, which
// may want a decimal comma. The text holds a non-zero digit.
std::int64_t LeadingDigitPower(std::string_view t) {
  constexpr std::int64_t kExponentCap = 1'000'000'000;  // far past any double, safe from overflow
  std::size_t i = 0;
  std::int64_t integer_digits = 0;  // from the first non-zero one
  while (i < t.size() && IsDigit(t[i])) {
    if (integer_digits > 0 || t[i] != '0') ++integer_digits;
    ++i;
  }
  std::int64_t fraction_zeros = 0;  // before the first non-zero digit, when the integer part is 0
  if (i < t.size() && t[i] == '.') {
    ++i;
    bool significant = integer_digits > 0;
    while (i < t.size() && IsDigit(t[i])) {
      // Only zeros ahead of the first non-zero digit shift the power: "0.0500" counts one, and the
      // two at the end leave it alone.
      if (!significant && t[i] == '0') {
        ++fraction_zeros;
      } else {
        significant = true;
      }
      ++i;
    }
  }
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && IsDigit(t[i])) {
      // Capping at each step keeps the product within 64 bits however many exponent digits the
      // text has.
      exponent = std::min(exponent * 10 + (t[i] - '0'), kExponentCap);
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  // With an integer part the power is its digit count less one; otherwise it is one below the
  // leading fraction zeros. "0.05e3" gives -(1 + 1) + 3 = 1, the tens digit of 50.
  return (integer_digits > 0 ? integer_digits - 1 : -(fraction_zeros + 1)) + exponent;
}

// Numeric text to a double; raises kTypeMismatch for text that is not numeric,
// kOverflow for a value no double holds.
double TextToDouble(std::string_view text) {
  // This test must come first: from_chars would also accept words such as "inf" and "nan", and
  // t.front() below needs text that is not empty.
  if (!automation::IsNumeric(text)) errors::RaiseTypeMismatch();
  std::string_view t = TrimBlanks(text);
  // from_chars takes no leading '+'.
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  double d = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  // from_chars reports too large and too small by the same code, so the leading digit's power
  // tells them apart: "1e400" gives 400 and overflows, "1e-400" gives -400 and becomes 0.
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; only magnitudes beyond the largest double overflow.
    if (LeadingDigitPower(t) >= 0) errors::RaiseOverflow();
    d = 0;
  } else if (ec != std::errc() || ptr != t.data() + t.size()) {
    errors::RaiseTypeMismatch();
  }
  return negative ? -d : d;
}

}  // namespace

// A null reference is replaced by an empty string, so code that finds the Text kind can
// dereference without a check.
Value::Value(TextRef s) : data_(s ? std::move(s) : std::make_shared<const std::string>()) {}

Value Value::Missing() {
  Value v;
  v.data_ = MissingTag{};
  return v;
}

double Value::ToDouble() const {
  switch (kind()) {
    case Kind::Empty:
      return 0;
    case Kind::Boolean:
      // True is -1 in Automation, and ToInt16 and ToInt32 inherit that by coming through here.
      return std::get<bool>(data_) ? -1 : 0;
    case Kind::Int16:
      return std::get<std::int16_t>(data_);
    case Kind::Int32:
      return std::get<std::int32_t>(data_);
    case Kind::Double:
      return std::get<double>(data_);
    case Kind::Text:
      return TextToDouble(*std::get<TextRef>(data_));
    case Kind::Object:
    case Kind::Missing:
      break;
  }
  errors::RaiseTypeMismatch();
}

std::int16_t Value::ToInt16() const {
  switch (kind()) {
    case Kind::Int16:
      return std::get<std::int16_t>(data_);
    case Kind::Int32: {
      std::int32_t i = std::get<std::int32_t>(data_);
      // Checked before the cast, which would otherwise wrap: 32768 would turn into -32768.
      if (!std::in_range<std::int16_t>(i)) errors::RaiseOverflow();
      return static_cast<std::int16_t>(i);
    }
    default:
      // Text and doubles are rounded, not truncated, with ties going to the even neighbour: "2.5"
      // gives 2 and "3.5" gives 4.
      return automation::RoundToInt16(ToDouble());
  }
}

std::int32_t Value::ToInt32() const {
  switch (kind()) {
    case Kind::Int16:
      return std::get<std::int16_t>(data_);
    case Kind::Int32:
      return std::get<std::int32_t>(data_);
    default:
      return automation::RoundToInt32(ToDouble());
  }
}

bool Value::ToBool() const {
  switch (kind()) {
    case Kind::Empty:
      return false;
    case Kind::Boolean:
      return std::get<bool>(data_);
    case Kind::Text: {
      std::string_view t = TrimBlanks(*std::get<TextRef>(data_));
      // The size is tested first because the view has no terminator of its own; it also keeps
      // "trueish" from matching.
      if (t.size() == 4 && strncasecmp(t.data(), "true", 4) == 0) return true;
      if (t.size() == 5 && strncasecmp(t.data(), "false", 5) == 0) return false;
      // Other text counts by its number, so "0.0" is false and "-3" is true, while "yes" or an
      // empty string raises a type mismatch.
      return TextToDouble(t) != 0;
    }
    case Kind::Object:
    case Kind::Missing:
      errors::RaiseTypeMismatch();
    default:
      return ToDouble() != 0;
  }
}

std::string Value::ToText() const { return *ToTextRef(); }

TextRef Value::ToTextRef() const {
  auto make = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
  switch (kind()) {
    case Kind::Text:
      // Text shares the stored string; the other kinds build a new one on each call.
      return std::get<TextRef>(data_);
    case Kind::Empty:
      return make("");
    case Kind::Boolean:
      return make(std::get<bool>(data_) ? "True" : "False");
    case Kind::Int16:
      return make(std::to_string(std::get<std::int16_t>(data_)));
    case Kind::Int32:
      return make(std::to_string(std::get<std::int32_t>(data_)));
    case Kind::Double:
      return make(automation::DoubleToText(std::get<double>(data_)));
    case Kind::Object:
    case Kind::Missing:
      break;
  }
  errors::RaiseTypeMismatch();
}

ObjectRef Value::ToObject() const {
  if (kind() != Kind::Object) errors::RaiseTypeMismatch();
  return std::get<ObjectRef>(data_);
}

// Answers without building the text. The missing marker counts as empty here although ToTextRef
// raises for it; an object raises in both.
bool Value::TextFormIsEmpty() const {
  switch (kind()) {
    case Kind::Empty:
    case Kind::Missing:
      return true;
    case Kind::Text:
      return std::get<TextRef>(data_)->empty();
    case Kind::Object:
      errors::RaiseTypeMismatch();
    default:
      return false;  // a number or a boolean always has a non-empty text form
  }
}

// Kinds are never converted, so an Int16 of 1 differs from an Int32 of 1. Text needs its own
// branch because comparing the references would compare addresses; objects do compare that way, by
// identity.
bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == Value::Kind::Text) {
    return *std::get<TextRef>(a.data_) == *std::get<TextRef>(b.data_);
  }
  return a.data_ == b.data_;
}

std::ostream& operator<<(std::ostream& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      return out << "Empty";
    case Value::Kind::Missing:
      return out << "Missing";
    case Value::Kind::Object: {
      ObjectRef o = v.ToObject();
      // An object value may hold a null reference, so it is tested before its type is asked for.
      return out << (o ? "<" + std::string(o->Type().class_name) + ">" : std::string("Nothing"));
    }
    case Value::Kind::Text: {
      static const char* digits = "0123456789abcdef";
      out << '"';
      // The bytes are read as unsigned so that those from 0x80 up give valid indexes into the
      // digits; a line feed prints as \x0a and a quote as \x22.
      for (unsigned char c : *v.ToTextRef()) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
          out << static_cast<char>(c);
        } else {
          out << "\\x" << digits[c >> 4] << digits[c & 15];
        }
      }
      return out << '"';
    }
    default:
      return out << v.ToText();
  }
}

namespace automation {

// Accepts blanks around the number, one sign, digits with an optional point, and an exponent.
// Digits on either side of the point suffice, so "5." and ".5" pass, while ".", "1e" and empty
// text do not.
bool IsNumeric(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Anything left over makes the text non-numeric, such as the inner blank in "12 3".
  return i == t.size();
}

namespace {
template <class T>
T RoundTo(double d) {
  // NaN compares false with both bounds below and would reach the cast, whose result is then
  // undefined.
  if (std::isnan(d)) errors::RaiseOverflow();
  // nearbyint rounds in the current mode, which is to nearest with ties to even.
  double r = std::nearbyint(d);
  // The range is tested after rounding: for 16 bits 32767.4 fits as 32767, while 32767.5 rounds to
  // 32768 and overflows. Both bounds must be exact as doubles, which holds for types of up to 32
  // bits.
  if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max())) {
    errors::RaiseOverflow();
  }
  return static_cast<T>(r);
}
}  // namespace

std::int16_t RoundToInt16(double d) { return RoundTo<std::int16_t>(d); }
std::int32_t RoundToInt32(double d) { return RoundTo<std::int32_t>(d); }

std::string DoubleToText(double d) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // whatever the locale: 0.1 gives "0.1". That form fits well within the buffer, so the error code
  // needs no test.
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
  (void)ec;
  return std::string(buf, ptr);
}

}  // namespace automation
}  // namespace corvane
