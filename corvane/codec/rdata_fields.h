#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "corvane/automation/error.h"
#include "corvane/automation/value.h"

// Pieces shared by the record-data classes (and the resource record): the limited text fields
// that callers write, and the message reference that compressed names are resolved against.
namespace corvane::rdata {

// Names (and HINFO's character-strings) that a caller writes hold at most this many characters.
inline constexpr std::size_t kMaxTextLength = 255;

// Converts the value to text and stores it; text longer than kMaxTextLength empties the field and
// raises `too_long` (the field's error, kNAMETooLong ...). Decoders store into the field directly
// and skip this check.
void StoreLimitedText(std::string& field, const Value& v, const ErrorCode& too_long);

// The whole message a record was read from. Held as a shared immutable text, so every record and
// record-data object of one datagram points at the same buffer.
class MessageReference {
 public:
  void Store(const Value& v) { text_ = v.ToTextRef(); }

  std::string_view View() const noexcept {
    return text_ ? std::string_view(*text_) : std::string_view();
  }
  // The stored text; a reference never written reads as the empty text.
  const std::string& Text() const noexcept;
  // The shared text itself, for handing on without a copy (null when never written).
  const TextRef& Shared() const noexcept { return text_; }
  bool IsEmpty() const noexcept { return View().empty(); }

  // Decoding a name needs the message: refuses with kReferenceNotSet while the reference is
  // empty.
  void RequireForDecoding() const;

 private:
  TextRef text_;
};

}  // namespace corvane::rdata
