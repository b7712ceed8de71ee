/*
 * Applies the length limit after storing, so rejected text also costs the field its earlier value.
 */
#include "corvane/codec/internal/rdata_fields.h"

#include "corvane/codec/errors.h"

namespace corvane::rdata {

void StoreLimitedText(std::string& field, const Value& v, const ErrorCode& too_long) {
  field = v.ToText();
  if (field.size() > kMaxTextLength) {
    field.clear();
    errors::Raise(too_long);
  }
}

}  // namespace corvane::rdata
