#include "corvane/codec/ns_resource_record.h"
#include "corvane/automation/identifiers.h"

#include <string_view>

#include "corvane/automation/error.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/rdata_factory.h"
#include "corvane/codec/internal/rdata_fields.h"
#include "corvane/codec/internal/record_arena.h"
#include "corvane/codec/internal/record_types.h"
#include "corvane/codec/internal/wire_cursor.h"

namespace corvane {

std::string NS_ResourceRecord::NAME() const {
  std::string out;
  AppendNAME(out);
  return out;
}

void NS_ResourceRecord::AppendNAME(std::string& out) const {
  if (name_wire_) {
    wire::AppendNameText(raw_.View(), 0, ReferenceView(), out);
  } else if (name_text_) {
    out += *name_text_;
  }
}

void NS_ResourceRecord::SetName(std::string text) {
  name_wire_ = false;
  if (text.empty()) {
    name_text_.reset();
  } else {
    name_text_ = std::make_unique<std::string>(std::move(text));
  }
}

void NS_ResourceRecord::NAME(const Value& v) {
  std::string text = v.ToText();
  if (text.size() > rdata::kMaxTextLength) {
    SetName(std::string());
    errors::Raise(errors::kNAMETooLong);
  }
  SetName(std::move(text));
}

void NS_ResourceRecord::R_TYPE(const Value& v) {
  codec::StoreInRange(type_, v, codec::kFirstRecordType, codec::kLastRecordType,
                      errors::kUnsupportedRRType);
}

void NS_ResourceRecord::R_CLASS(const Value& v) {
  codec::StoreInRange(class_, v, codec::kFirstClass, codec::kLastClass,
                      errors::kUnsupportedRRClass);
}

void NS_ResourceRecord::Initialise() {
  SetName(std::string());
  type_ = codec::kFirstRecordType;
  class_ = codec::kFirstClass;
  ttl_ = 0;
  rdlength_ = 0;
  rdata_.reset();
  inline_in_use_ = false;
}

Value NS_ResourceRecord::RDATA() const {
  if (inline_in_use_) {
    // Shares the count of what holds the record: its arena, or its own block.
    if (arena_ != nullptr) return Value(arena_->Share<Object>(inline_rdata_));
    return Value(ObjectRef(std::const_pointer_cast<Object>(shared_from_this()), inline_rdata_));
  }
  return Value(rdata_);
}

void NS_ResourceRecord::Settle() {
  if (name_wire_) SetName(NAME());
}

void NS_ResourceRecord::SetReference(const TextRef& message, const rdata::SharedBytes& bytes) {
  if (message && message == bytes.Text()) {
    reference_.reset();
    reference_is_raw_text_ = true;
  } else {
    reference_ = message;
    reference_is_raw_text_ = false;
  }
}

void NS_ResourceRecord::Reference(const Value& v) {
  TextRef reference = v.ToTextRef();
  if (reference == SharedReference()) return;
  Settle();
  reference_ = std::move(reference);
  reference_is_raw_text_ = false;
}

// The decoding steps, inline in the members that decode: a step's outcome then stays in
// registers instead of being put together in memory and loaded back whole.
[[gnu::always_inline]] inline rdata::Outcome NS_ResourceRecord::DecodeFixedFields(
    std::size_t& rdata_at, rdata::NameMemo* memo, DecodeOptions options) {
  using rdata::Fault;
  const std::string_view s = raw_.View();
  const wire::NameRead name = wire::ReadName(s, 0, ReferenceView(), nullptr, memo);
  if (name.fault != Fault::kNone) return {name.fault};
  if (name.text_length > rdata::kMaxTextLength) {
    SetName(std::string());
    return {Fault::kRecordNameTooLong};
  }
  name_text_.reset();
  name_wire_ = true;
  if (name.measure_fault != Fault::kNone) return {name.measure_fault};

  // Each value is checked as its member would check it and stored at once. The wire TTL loses
  // its top bit.
  wire::Cursor cursor(s, name.wire_length);
  std::uint32_t w = cursor.ReadField(2);
  if (options.all_types) {
    // Every type and class is taken, and keeps its bits; the length still has to fit.
    type_ = static_cast<std::int16_t>(w);
    class_ = static_cast<std::int16_t>(cursor.ReadField(2));
    ttl_ = static_cast<std::int32_t>(cursor.ReadField(4, true));
    if (Fault f = wire::ToInt16(cursor.ReadField(2), rdlength_); f != Fault::kNone) return {f};
    rdata_at = cursor.position();
    return {};
  }
  if (Fault f = wire::ToInt16(w, type_); f != Fault::kNone) return {f};
  if (type_ < codec::kFirstRecordType || type_ > codec::kLastRecordType) {
    type_ = codec::kFirstRecordType;
    return {Fault::kUnsupportedType, static_cast<std::int32_t>(w)};
  }
  w = cursor.ReadField(2);
  if (Fault f = wire::ToInt16(w, class_); f != Fault::kNone) return {f};
  if (class_ < codec::kFirstClass || class_ > codec::kLastClass) {
    class_ = codec::kFirstClass;
    return {Fault::kUnsupportedClass, static_cast<std::int32_t>(w)};
  }
  ttl_ = static_cast<std::int32_t>(cursor.ReadField(4, true));
  if (Fault f = wire::ToInt16(cursor.ReadField(2), rdlength_); f != Fault::kNone) return {f};
  rdata_at = cursor.position();
  return {};
}

[[gnu::always_inline]] inline rdata::Outcome NS_ResourceRecord::DecodeRaw(rdata::NameMemo* memo,
                                                                          DecodeOptions options) {
  if (raw_.empty()) {
    Initialise();
    return {};
  }
  std::size_t rdata_at = 0;
  if (rdata::Outcome o = DecodeFixedFields(rdata_at, memo, options); !o.ok()) return o;
  // The record data gets the same shared message and everything after the fixed part; it reads
  // only what its layout needs.
  rdata::RecordData* data = nullptr;
  // Every type's layout but CHAOS A belongs to IN or to every class, so IN needs no look-up.
  const auto klass = static_cast<std::uint16_t>(class_);
  const bool in_its_class = !options.all_types || klass == 1 ||
                            rdata::InItsClass(static_cast<std::uint16_t>(type_), klass);
  if (inline_spare_ && inline_type_ == type_ && in_its_class) {
    // Used once only: a caller may hold it, so a later decode makes a new object.
    data = inline_rdata_;
    rdata_.reset();
    inline_spare_ = false;
    inline_in_use_ = true;
  } else {
    std::shared_ptr<rdata::RecordData> created =
        rdata::CreateForType(static_cast<std::uint16_t>(type_), options, klass);
    data = created.get();
    rdata_ = std::move(created);
    inline_in_use_ = false;
  }
  if (data == nullptr) return {};  // NULL, WKS and TXT records carry no record-data object
  // A row reads to the end of its data, so it gets exactly the RDLENGTH bytes; the hand-written
  // classes read what their layout needs from everything after the fixed part.
  const rdata::SharedBytes rdata =
      rdata::UsesTable(static_cast<std::uint16_t>(type_), options, klass)
          ? rdata::SharedBytes(raw_.Text(), raw_.offset() + rdata_at,
                               static_cast<std::uint16_t>(rdlength_))
          : raw_.From(rdata_at);
  return data->Decode(SharedReference(), rdata, memo, options);
}

void NS_ResourceRecord::Raw(const Value& v) {
  TextRef bytes = v.ToTextRef();
  Settle();
  // The reference stays what it was, even when it was the text of the bytes now replaced.
  if (reference_is_raw_text_) {
    reference_ = raw_.Text();
    reference_is_raw_text_ = false;
  }
  // Kept before anything is decoded: Raw reads back the new bytes even when decoding fails.
  raw_ = rdata::SharedBytes(std::move(bytes));
  rdata::RaiseIfFailed(DecodeRaw(nullptr, {}));
}

rdata::Outcome NS_ResourceRecord::Decode(const TextRef& message, rdata::SharedBytes bytes,
                                         rdata::NameMemo* memo, DecodeOptions options) {
  Settle();
  SetReference(message, bytes);
  raw_ = std::move(bytes);
  return DecodeRaw(memo, options);
}

rdata::Outcome NS_ResourceRecord::DecodeFixedPart(const TextRef& message,
                                                  const rdata::SharedBytes& bytes,
                                                  std::size_t& rdata_at, rdata::NameMemo* memo,
                                                  DecodeOptions options) {
  Settle();
  SetReference(message, bytes);
  raw_ = bytes;
  return DecodeFixedFields(rdata_at, memo, options);
}

const TypeInfo& NS_ResourceRecord::TypeInformation() {
  using M = Members<NS_ResourceRecord>;
  static const TypeInfo info{
      "NS_ResourceRecord",
      "_NS_ResourceRecord",
      identifiers::kNS_ResourceRecord.class_id,
      identifiers::kNS_ResourceRecord.interface_id,
      false,
      {
          M::Get("NAME", [](NS_ResourceRecord& r) { return r.NAME(); })
              .Doc("The owner name, dotted, at most 255 characters when written."),
          M::Put("NAME", [](NS_ResourceRecord& r, const Value& v) { r.NAME(v); }),
          M::Get("R_TYPE", [](NS_ResourceRecord& r) { return r.R_TYPE(); })
              .Doc("The record's TYPE, 1 (A) to 16 (TXT); any TYPE when every type is decoded, "
                   "past 32767 as the negative number with the same bits."),
          M::Put("R_TYPE", [](NS_ResourceRecord& r, const Value& v) { r.R_TYPE(v); }),
          M::Get("R_CLASS", [](NS_ResourceRecord& r) { return r.R_CLASS(); })
              .Doc("The record's CLASS, 1 (IN) to 4 (HS); any CLASS when every type is decoded, "
                   "past 32767 as the negative number with the same bits."),
          M::Put("R_CLASS", [](NS_ResourceRecord& r, const Value& v) { r.R_CLASS(v); }),
          M::Get("TTL", [](NS_ResourceRecord& r) { return r.TTL(); })
              .Doc("Seconds the record may be cached."),
          M::Put("TTL", [](NS_ResourceRecord& r, const Value& v) { r.TTL(v); }),
          M::Get("RDLENGTH", [](NS_ResourceRecord& r) { return r.RDLENGTH(); })
              .Doc("The length of the record data on the wire."),
          M::Put("RDLENGTH", [](NS_ResourceRecord& r, const Value& v) { r.RDLENGTH(v); }),
          M::Get("RDATA", [](NS_ResourceRecord& r) { return r.RDATA(); })
              .Typed("Any")
              .Doc("The record-data object of the record's type (NS_RDATA_A, NS_RDATA_MX ...), or "
                   "corvane.Nothing for NULL, WKS and TXT records; when every type is decoded, the "
                   "object of its row (NS_RDATA_AAAA, NS_RDATA_TXT ...) or NS_RDATA_GENERIC."),
          M::Put("RDATA", [](NS_ResourceRecord& r, const Value& v) { r.RDATA(v); }),
          // The stored bytes themselves, shared rather than copied.
          M::Get("Raw", [](NS_ResourceRecord& r) { return r.raw_.ToValue(); })
              .Typed("bytes")
              .Doc("The bytes last written, from the owner name on; writing decodes them into the "
                   "fields and a new RDATA (Reference first)."),
          M::Put("Raw", [](NS_ResourceRecord& r, const Value& v) { r.Raw(v); }).Typed("bytes"),
          M::Put("Reference", [](NS_ResourceRecord& r, const Value& v) { r.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the record is read from; written before Raw. Write only."),
      }};
  return info;
}

}  // namespace corvane
