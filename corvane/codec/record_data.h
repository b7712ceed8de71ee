#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/automation/error.h"
#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/automation/value.h"

namespace corvane {

// How a message is decoded. Off, the specified behaviour: records of types outside 1-16 are
// stepped over, and values that do not fit their signed fields fail. With all_types every record
// is kept (types without a row of their own as generic data), TYPE, CLASS and an MX preference
// of 32768 or more read as the signed 16-bit values with the same bits, and TXT and WKS records
// carry their fields.
struct CORVANE_EXPORT DecodeOptions {
  bool all_types = false;
};

}  // namespace corvane

// How decoded entities hold what they decoded: bytes shared with the message they came from,
// names kept as a place in those bytes until their text is read, and the base of the record-data
// classes, through which a resource record hands its record data on without copies.
namespace corvane::rdata {

// What decoding one message has learnt about its names, so a pointer to a name decoded before
// needs no second walk (defined inside the codec; decoders pass it along or pass nothing).
class NameMemo;

// Why a decode stopped. Decoding reports this instead of raising, so the resolver can drop a
// datagram without an exception; the members that callers use turn it into the error.
enum class Fault : std::uint8_t {
  kNone,
  kInvalidArgument,    // kInvalidArgument: a byte that is not there, a name that runs out ...
  kOverflow,           // kOverflow: a wire value that its signed field cannot hold
  kPointerLoop,        // kPointerLoop: pointers that lead back to where they were
  kNameTooLong,        // kDecodedNameTooLong: a decoded name past the decoding limit
  kReferenceNotSet,    // kReferenceNotSet: record data decoded while the reference is empty
  kRecordNameTooLong,  // kNAMETooLong: a record's owner name past 255 characters
  kUnsupportedType,    // kUnsupportedRRType; the value is the type
  kUnsupportedClass,   // kUnsupportedRRClass; the value is the class
};

struct CORVANE_EXPORT Outcome {
  Fault fault = Fault::kNone;
  std::int32_t value = 0;  // the type or class that was refused

  constexpr bool ok() const noexcept { return fault == Fault::kNone; }
};

// The error that a failed outcome stands for, built without raising it.
CORVANE_EXPORT Error ErrorOf(Outcome outcome);
// Raises that error; RaiseIfFailed does nothing when the outcome is ok.
[[noreturn]] CORVANE_EXPORT void Raise(Outcome outcome);
CORVANE_EXPORT void RaiseIfFailed(Outcome outcome);

// A stretch of a shared immutable text, held without a copy: a record's bytes inside the
// datagram it came from, say.
class CORVANE_EXPORT SharedBytes {
 public:
  SharedBytes() = default;
  explicit SharedBytes(TextRef text) noexcept
      : text_(std::move(text)), size_(text_ ? static_cast<std::uint32_t>(text_->size()) : 0) {}
  // The part of `text` from `offset` on, at most `size` bytes of it.
  SharedBytes(TextRef text, std::size_t offset, std::size_t size) noexcept
      : text_(std::move(text)) {
    const std::size_t total = text_ ? text_->size() : 0;
    offset = offset < total ? offset : total;
    offset_ = static_cast<std::uint32_t>(offset);
    size_ = static_cast<std::uint32_t>(size < total - offset ? size : total - offset);
  }

  std::string_view View() const noexcept {
    return text_ ? std::string_view(*text_).substr(offset_, size_) : std::string_view();
  }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // The part from a 0-based offset on; empty past the end.
  SharedBytes From(std::size_t offset) const noexcept {
    SharedBytes part;
    part.text_ = text_;
    part.offset_ = offset_ + static_cast<std::uint32_t>(offset < size_ ? offset : size_);
    part.size_ = offset < size_ ? size_ - static_cast<std::uint32_t>(offset) : 0;
    return part;
  }
  // As a text value: the shared text itself when this is all of it, a copy otherwise.
  Value ToValue() const;
  // The whole shared text, and where this stretch starts in it.
  const TextRef& Text() const noexcept { return text_; }
  std::size_t offset() const noexcept { return offset_; }

 private:
  TextRef text_;
  std::uint32_t offset_ = 0;
  std::uint32_t size_ = 0;
};

// A domain-name field of record data. Either text (written by a caller, or settled) or a name
// decoded from wire bytes, kept as the shared bytes and the offset it starts at and turned into
// text when read, so decoding allocates nothing per name. The owner settles a wire name into text
// before the message reference it is resolved against changes.
class CORVANE_EXPORT NameField {
 public:
  NameField() = default;
  NameField(const NameField&) = delete;
  NameField& operator=(const NameField&) = delete;

  bool IsWire() const noexcept { return wire_; }
  // The dotted text; a wire name is decoded again against `reference`.
  std::string Text(std::string_view reference) const;
  // Appends the same text to `out`.
  void AppendText(std::string& out, std::string_view reference) const;

  void SetText(TextRef text) noexcept;
  // The name that starts `offset` bytes into `bytes` and takes `wire_length` bytes there, already
  // decoded once against `reference`. A name cut short by the end of `bytes` (a pointer without
  // its second byte) would read on into the bytes after them, so it is kept as text at once.
  void SetWire(const SharedBytes& bytes, std::size_t offset, std::size_t wire_length,
               std::string_view reference);
  // Turns a wire name into text, for when its reference is about to change.
  void Settle(std::string_view reference);

  // Converts the value to text and stores it; more than 255 characters empty the field and raise
  // `too_long` (the field's error, kEXCHANGETooLong ...).
  void Store(const Value& v, const ErrorCode& too_long);

 private:
  TextRef storage_;  // the text (null for the empty text), or the bytes of a wire name
  std::uint32_t offset_ = 0;
  bool wire_ = false;
};

// The base of the record-data classes: the message reference they keep, and the typed decode
// that a resource record calls instead of writing Reference and Raw by name.
class CORVANE_EXPORT RecordData : public Object {
 public:
  // Same as writing Reference and then Raw: the record data at the start of `bytes`, names
  // resolved against `reference`. Each field is stored as soon as it is decoded; the outcome
  // says where it stopped.
  Outcome Decode(TextRef reference, const SharedBytes& bytes, NameMemo* memo = nullptr,
                 DecodeOptions options = DecodeOptions());

  void Reference(const Value& v) { SetReference(v.ToTextRef()); }
  // The stored message reference; the empty text when never written.
  const std::string& Reference() const noexcept;
  const TextRef& SharedReference() const noexcept { return reference_; }

 protected:
  std::string_view ReferenceView() const noexcept {
    return reference_ ? std::string_view(*reference_) : std::string_view();
  }
  // The options of the decode in progress (a caller's Raw decodes with none).
  const DecodeOptions& Options() const noexcept { return options_; }
  // Decodes `bytes` against the stored reference.
  virtual Outcome DecodeBytes(const SharedBytes& bytes, NameMemo* memo) = 0;
  // Turns wire names into text before the bytes or the reference they depend on change.
  virtual void Settle() {}
  // Raw write by callers: the value decoded against the stored reference; a failure raises.
  void DecodeValue(const Value& v);

 private:
  void SetReference(TextRef reference);

  TextRef reference_;
  DecodeOptions options_;
};

}  // namespace corvane::rdata
