#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/automation/value.h"
#include "corvane/codec/internal/binary_utilities.h"

// Small shared steps of the message classes: fixed-width fields read from and written to byte
// strings with the helpers' rules (a short field combines the bytes present; 0 when none).
namespace corvane::wire {

// The bytes from a 1-based position on, at most `count` of them; empty past the end.
inline std::string_view Take(std::string_view s, std::size_t position, std::size_t count) {
  if (position < 1 || position > s.size()) return {};
  return s.substr(position - 1, count);
}

// Everything from a 1-based position on; empty past the end.
inline std::string_view From(std::string_view s, std::size_t position) {
  return Take(s, position, std::string_view::npos);
}

// A 16-bit wire field into a signed 16-bit field: 32768 or more raises kOverflow.
inline std::int16_t Word16At(std::string_view s, std::size_t position) {
  return Value(modBinaryUtilities::BytesToNumber(Take(s, position, 2), false)).ToInt16();
}

inline std::int32_t Word32At(std::string_view s, std::size_t position, bool clear_top_bit) {
  return modBinaryUtilities::BytesToNumber(Take(s, position, 4), clear_top_bit);
}

// Fields that the classes write from a signed value (an identifier of -1 goes out as 0xFF 0xFF)
// read back as the signed value with the same bits, so every value written can be read again.
inline std::int16_t SignedWord16At(std::string_view s, std::size_t position) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(modBinaryUtilities::BytesToNumber(Take(s, position, 2), false)));
}

inline std::int32_t SignedWord32At(std::string_view s, std::size_t position) {
  std::string_view field = Take(s, position, 4);
  std::uint32_t value = 0;
  for (char c : field) value = value << 8 | static_cast<unsigned char>(c);
  return static_cast<std::int32_t>(value);
}

inline void AppendWord16(std::string& out, std::int32_t v) {
  out += modBinaryUtilities::NumberToByte(v, 3);
  out += modBinaryUtilities::NumberToByte(v, 4);
}

inline void AppendWord32(std::string& out, std::int32_t v) {
  for (int position = 1; position <= 4; ++position) {
    out += modBinaryUtilities::NumberToByte(v, position);
  }
}

// The text behind a shared reference; a reference never written reads as empty.
inline std::string_view View(const TextRef& t) {
  return t ? std::string_view(*t) : std::string_view();
}

}  // namespace corvane::wire
