#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "corvane/automation/error.h"
#include "corvane/automation/value.h"

// Pieces shared by the record-data classes (and the resource record): the limited text fields
// that callers write. How decoded fields are held is in record_data.h.
namespace corvane::rdata {

// Names (and HINFO's character-strings) that a caller writes hold at most this many characters.
inline constexpr std::size_t kMaxTextLength = 255;

// Converts the value to text and stores it; text longer than kMaxTextLength empties the field and
// raises `too_long` (the field's error, kNAMETooLong ...). Decoders store into the field directly
// and skip this check.
void StoreLimitedText(std::string& field, const Value& v, const ErrorCode& too_long);

}  // namespace corvane::rdata
