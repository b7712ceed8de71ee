#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/automation/value.h"

// Small shared steps of the message classes: fixed-width fields written to byte strings (reading
// goes through the wire cursor, wire_cursor.h).
namespace corvane::wire {

// The low 16 bits of the two's-complement pattern, most significant byte first.
inline void AppendWord16(std::string& out, std::int32_t v) {
  const auto bits = static_cast<std::uint32_t>(v);
  const char bytes[2] = {static_cast<char>(bits >> 8 & 0xFF), static_cast<char>(bits & 0xFF)};
  out.append(bytes, 2);
}

inline void AppendWord32(std::string& out, std::int32_t v) {
  const auto bits = static_cast<std::uint32_t>(v);
  const char bytes[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16 & 0xFF),
                         static_cast<char>(bits >> 8 & 0xFF), static_cast<char>(bits & 0xFF)};
  out.append(bytes, 4);
}

// The text behind a shared reference; a reference never written reads as empty.
inline std::string_view View(const TextRef& t) {
  return t ? std::string_view(*t) : std::string_view();
}

}  // namespace corvane::wire
