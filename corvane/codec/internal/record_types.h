#pragma once

#include <cstdint>

#include "corvane/automation/error.h"
#include "corvane/automation/value.h"

// The RFC 1035 TYPE and CLASS values the library supports, defined once: the record types the
// codec decodes (which are also the query types the resolver asks for) and the classes.
namespace corvane::codec {

inline constexpr std::int16_t kTypeA = 1;
inline constexpr std::int16_t kTypePTR = 12;
inline constexpr std::int16_t kClassIN = 1;

inline constexpr std::int16_t kFirstRecordType = 1;  // A
inline constexpr std::int16_t kLastRecordType = 16;  // TXT
inline constexpr std::int16_t kFirstClass = 1;       // IN
inline constexpr std::int16_t kLastClass = 4;        // HS

// Converts and stores a checked 16-bit field. A value outside [first, last] stores 1 and raises
// `unsupported`, with the value's text as written in place of its "{}" (if it has one). A value
// that does not convert (kTypeMismatch, kOverflow) leaves the field as it was.
inline void StoreInRange(std::int16_t& field, const Value& v, std::int16_t first, std::int16_t last,
                         const ErrorCode& unsupported) {
  const std::int16_t value = v.ToInt16();
  field = value;
  if (value < first || value > last) {
    field = 1;
    errors::Raise(unsupported, v.ToText());
  }
}

}  // namespace corvane::codec
