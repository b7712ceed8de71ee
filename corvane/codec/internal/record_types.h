#pragma once

#include <cstdint>

#include "corvane/automation/error.h"
#include "corvane/automation/value.h"
#include "corvane/codec/record_types.h"

namespace corvane::codec {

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
