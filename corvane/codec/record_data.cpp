/*
 * Carries decoded data without copies and turns decoding failures into errors. Decoding hands an
 * Outcome back by value, and the writes that callers use convert a failed one into an exception. A
 * name kept as wire bytes is readable only with the reference it was decoded against, so
 * RecordData settles its names before it replaces that reference.
 */
#include "corvane/codec/record_data.h"

#include <utility>

#include "corvane/automation/error.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/rdata_fields.h"

namespace corvane::rdata {

namespace {

// The table entry of a fault.
const ErrorCode& CodeOf(Fault fault) noexcept {
  switch (fault) {
    case Fault::kNone:
    case Fault::kInvalidArgument:
      break;
    case Fault::kOverflow:
      return errors::kOverflow;
    case Fault::kPointerLoop:
      return errors::kPointerLoop;
    case Fault::kNameTooLong:
      return errors::kDecodedNameTooLong;
    case Fault::kReferenceNotSet:
      return errors::kReferenceNotSet;
    case Fault::kRecordNameTooLong:
      return errors::kNAMETooLong;
    case Fault::kUnsupportedType:
      return errors::kUnsupportedRRType;
    case Fault::kUnsupportedClass:
      return errors::kUnsupportedRRClass;
  }
  return errors::kInvalidArgument;
}

}  // namespace

Error ErrorOf(Outcome outcome) {
  const ErrorCode& code = CodeOf(outcome.fault);
  std::string description(code.description);
  // Only the first "{}" is filled: an outcome value of 99 puts "99" there. A description without
  // the mark is used unchanged.
  if (std::size_t at = description.find("{}"); at != std::string::npos) {
    description.replace(at, 2, std::to_string(outcome.value));
  }
  return Error(code.number, std::move(description));
}

void Raise(Outcome outcome) { throw ErrorOf(outcome); }

void RaiseIfFailed(Outcome outcome) {
  if (!outcome.ok()) Raise(outcome);
}

Value SharedBytes::ToValue() const {
  if (!text_) return Value(std::string());
  if (offset_ == 0 && size_ == text_->size()) return Value(text_);
  return Value(View());
}

std::string NameField::Text(std::string_view reference) const {
  std::string out;
  AppendText(out, reference);
  return out;
}

void NameField::AppendText(std::string& out, std::string_view reference) const {
  if (!storage_) return;
  if (wire_) {
    // The name decoded once already; the same bytes decode the same way again.
    wire::AppendNameText(*storage_, offset_, reference, out);
  } else {
    out += *storage_;
  }
}

void NameField::SetText(TextRef text) noexcept {
  wire_ = false;
  offset_ = 0;
  // Empty text becomes null, which AppendText treats as nothing to add.
  storage_ = text && !text->empty() ? std::move(text) : TextRef();
}

void NameField::SetWire(const SharedBytes& bytes, std::size_t offset, std::size_t wire_length,
                        std::string_view reference) {
  // With 10 bytes, offset 9 and wire_length 2 the name would end at 11, so it is read now through
  // View(), which stops at the stretch's end.
  if (offset + wire_length > bytes.size()) {
    std::string text;
    wire::ReadName(bytes.View(), offset, reference, &text);
    SetText(std::make_shared<const std::string>(std::move(text)));
    return;
  }
  storage_ = bytes.Text();
  // Rebased to the whole text, because AppendText reads from *storage_: a stretch starting at 40
  // with a name 2 bytes in gives 42.
  offset_ = static_cast<std::uint32_t>(bytes.offset() + offset);
  wire_ = true;
}

void NameField::Settle(std::string_view reference) {
  // The text is built in full before SetText drops the wire bytes it is read from.
  if (wire_) SetText(std::make_shared<const std::string>(Text(reference)));
}

void NameField::Store(const Value& v, const ErrorCode& too_long) {
  TextRef text = v.ToTextRef();
  if (text->size() > kMaxTextLength) {
    SetText(TextRef());
    errors::Raise(too_long);
  }
  SetText(std::move(text));
}

Outcome RecordData::Decode(TextRef reference, const SharedBytes& bytes, NameMemo* memo,
                           DecodeOptions options) {
  // The reference and the options must be in place before DecodeBytes, which works from the stored
  // ones.
  SetReference(std::move(reference));
  options_ = options;
  return DecodeBytes(bytes, memo);
}

const std::string& RecordData::Reference() const noexcept {
  static const std::string empty;
  return reference_ ? *reference_ : empty;
}

void RecordData::DecodeValue(const Value& v) {
  // Drops options left by an earlier typed Decode, so they do not carry over into a caller's
  // write.
  options_ = {};
  RaiseIfFailed(DecodeBytes(SharedBytes(v.ToTextRef()), nullptr));
}

void RecordData::SetReference(TextRef reference) {
  // Compares the shared pointers, not the characters: decoding again against the same buffer skips
  // the settling, while an equal text in another buffer does not.
  if (reference == reference_) return;
  // Without a reference nothing was decoded against one, so there is nothing to settle.
  if (reference_) Settle();
  reference_ = std::move(reference);
}

}  // namespace corvane::rdata
