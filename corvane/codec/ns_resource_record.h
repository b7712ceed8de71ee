#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_data.h"

namespace corvane::rdata {
class RecordArena;
}  // namespace corvane::rdata

namespace corvane {

// One resource record of an answer, authority or additional section. A decoder only: writing Raw
// fills the fields and hands the record data to a new object of the class of its type (RDATA);
// reading Raw returns the bytes last written.
class CORVANE_EXPORT NS_ResourceRecord : public Object {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  std::string NAME() const;
  // Appends the same text to `out`, so a reader of many records can reuse one buffer.
  void AppendNAME(std::string& out) const;
  // At most 255 characters: a longer name empties NAME and raises kNAMETooLong.
  void NAME(const Value& v);
  std::int16_t R_TYPE() const noexcept { return type_; }
  // Only the supported types are accepted; another leaves R_TYPE at 1 and raises
  // kUnsupportedRRType.
  void R_TYPE(const Value& v);
  std::int16_t R_CLASS() const noexcept { return class_; }
  // Only the supported classes are accepted; another leaves R_CLASS at 1 and raises
  // kUnsupportedRRClass.
  void R_CLASS(const Value& v);
  std::int32_t TTL() const noexcept { return ttl_; }
  void TTL(const Value& v) { ttl_ = v.ToInt32(); }
  std::int16_t RDLENGTH() const noexcept { return rdlength_; }
  void RDLENGTH(const Value& v) { rdlength_ = v.ToInt16(); }

  // The record-data object itself (not a copy), or the reference to none.
  Value RDATA() const;
  // The same object without a reference of its own (null for none), for C++ readers that hold
  // the record while they read it.
  const Object* RDATAObject() const noexcept {
    return inline_in_use_ ? static_cast<const Object*>(inline_rdata_) : rdata_.get();
  }
  void RDATA(const Value& v) {
    rdata_ = v.ToObject();
    inline_in_use_ = false;
  }

  // The bytes last written to Raw, whatever has been written to the fields since.
  std::string Raw() const { return std::string(raw_.View()); }
  // Decodes a record at the start of the value; an empty value returns the record to its
  // initial state. The value is kept as it is, without a copy.
  void Raw(const Value& v);

  // The whole message, against which compression pointers are resolved; handed on, shared, to
  // the record data.
  void Reference(const Value& v);
  // The message reference in force (the raw bytes' own text when the record was decoded from a
  // stretch of its message); null when none was given.
  const TextRef& MessageReference() const noexcept { return SharedReference(); }
  // The record data as it stands in the raw bytes: their last RDLENGTH bytes.
  rdata::SharedBytes DataBytes() const noexcept {
    const auto length = static_cast<std::uint16_t>(rdlength_);
    return raw_.From(raw_.size() >= length ? raw_.size() - length : 0);
  }

  // Writing Reference and then Raw in one typed call, without copying either: the record that
  // fills `bytes` (a stretch of `message`, say), decoded against `message`. The outcome says
  // where decoding stopped, instead of raising.
  // With options.all_types any TYPE and CLASS is taken (read as the signed 16-bit value with the
  // same bits) and every type gets a record-data object (see DecodeOptions).
  rdata::Outcome Decode(const TextRef& message, rdata::SharedBytes bytes,
                        rdata::NameMemo* memo = nullptr, DecodeOptions options = DecodeOptions());
  // The same up to the record data: the owner name and the fixed fields, checked and stored as
  // Decode does; `rdata_at` is where the record data begins in `bytes`. RDATA is left as it is.
  rdata::Outcome DecodeFixedPart(const TextRef& message, const rdata::SharedBytes& bytes,
                                 std::size_t& rdata_at, rdata::NameMemo* memo = nullptr,
                                 DecodeOptions options = DecodeOptions());

 protected:
  // A record built in one allocation with an object for its record data (see CreateRecordFor):
  // the first decode of a record of that type uses it instead of a new object. RDATA then hands
  // it out as part of the record's own block, which lives while either is held.
  void OfferInlineRecordData(rdata::RecordData* data, std::int16_t type) noexcept {
    inline_rdata_ = data;
    inline_type_ = type;
    inline_spare_ = true;
  }
  // A record made in a message's arena (record_arena.h) rather than on its own: references to
  // its record data then share the arena.
  void PlacedIn(rdata::RecordArena* arena) noexcept { arena_ = arena; }

 private:
  rdata::Outcome DecodeRaw(rdata::NameMemo* memo, DecodeOptions options);
  rdata::Outcome DecodeFixedFields(std::size_t& rdata_at, rdata::NameMemo* memo,
                                   DecodeOptions options);
  void Initialise();
  // Turns a NAME read from the bytes into text before the bytes or the reference change.
  void Settle();
  void SetName(std::string text);
  // The message reference in force: the text that holds the raw bytes, when the record was
  // decoded from a stretch of its own message (then it is not counted twice), else reference_.
  const TextRef& SharedReference() const noexcept {
    return reference_is_raw_text_ ? raw_.Text() : reference_;
  }
  std::string_view ReferenceView() const noexcept {
    const TextRef& reference = SharedReference();
    return reference ? std::string_view(*reference) : std::string_view();
  }
  // Uses `message` as the reference, without a count of its own when it holds `bytes`.
  void SetReference(const TextRef& message, const rdata::SharedBytes& bytes);

  // NAME: text a caller wrote (null for the empty text), or, while name_wire_ is set, the name
  // at the start of the raw bytes, decoded again against the reference when read.
  std::unique_ptr<std::string> name_text_;
  std::int16_t type_ = 1;
  std::int16_t class_ = 1;
  std::int16_t rdlength_ = 0;
  bool name_wire_ = false;
  bool inline_spare_ = false;           // *inline_rdata_ is offered and not used yet
  bool inline_in_use_ = false;          // RDATA is *inline_rdata_, in this record's own block
  bool reference_is_raw_text_ = false;  // the reference is raw_.Text(); reference_ is empty
  std::int16_t inline_type_ = 0;
  std::int32_t ttl_ = 0;
  ObjectRef rdata_;
  rdata::RecordData* inline_rdata_ = nullptr;
  rdata::RecordArena* arena_ = nullptr;
  rdata::SharedBytes raw_;
  TextRef reference_;
};

}  // namespace corvane
