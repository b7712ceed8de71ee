/*
 * Checks caller-written text against the length limit and refuses name decoding while the message
 * reference is empty.
 */
#include "corvane/codec/rdata_fields.h"

#include "corvane/codec/errors.h"

namespace corvane::rdata {

void StoreLimitedText(std::string& field, const Value& v, const ErrorCode& too_long) {
  field = v.ToText();
  if (field.size() > kMaxTextLength) {
    // Cleared before the raise, so the refused text does not stay in the field.
    field.clear();
    errors::Raise(too_long);
  }
}

const std::string& MessageReference::Text() const noexcept {
  static const std::string empty;
  return text_ ? *text_ : empty;
}

void MessageReference::RequireForDecoding() const {
  if (IsEmpty()) errors::Raise(errors::kReferenceNotSet);
}

}  // namespace corvane::rdata
