#include "corvane/codec/ns_resource_record.h"

#include <string_view>

#include "corvane/automation/identifiers.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/rdata_factory.h"
#include "corvane/codec/internal/record_types.h"
#include "corvane/codec/internal/wire.h"

namespace corvane {

namespace mb = modBinaryUtilities;

void NS_ResourceRecord::NAME(const Value& v) {
  rdata::StoreLimitedText(name_, v, errors::kNAMETooLong);
}

void NS_ResourceRecord::R_TYPE(const Value& v) {
  codec::StoreInRange(type_, v, codec::kFirstRecordType, codec::kLastRecordType,
                      errors::kUnsupportedRRType);
}

void NS_ResourceRecord::R_CLASS(const Value& v) {
  codec::StoreInRange(class_, v, codec::kFirstClass, codec::kLastClass,
                      errors::kUnsupportedRRClass);
}

const std::string& NS_ResourceRecord::Raw() const noexcept {
  static const std::string empty;
  return raw_ ? *raw_ : empty;
}

void NS_ResourceRecord::Initialise() {
  NAME("");
  R_TYPE(codec::kFirstRecordType);
  R_CLASS(codec::kFirstClass);
  TTL(0);
  RDLENGTH(0);
  RDATA(nullptr);
}

void NS_ResourceRecord::Raw(const Value& v) {
  // Kept before anything is decoded: Raw reads back the new bytes even when decoding fails.
  raw_ = v.ToTextRef();
  std::string_view s = *raw_;
  if (s.empty()) {
    Initialise();
    return;
  }
  NAME(mb::LabelsToName(s, reference_.View()));
  auto n = static_cast<std::size_t>(mb::MeasureEntity(s, "Label"));
  // Through the write members, as 32-bit values, so each applies its own conversion and check.
  // The wire TTL loses its top bit.
  R_TYPE(mb::BytesToNumber(wire::Take(s, n + 1, 2), false));
  R_CLASS(mb::BytesToNumber(wire::Take(s, n + 3, 2), false));
  TTL(wire::Word32At(s, n + 5, true));
  RDLENGTH(mb::BytesToNumber(wire::Take(s, n + 9, 2), false));

  rdata_ = rdata::CreateForType(type_);
  if (!rdata_) return;  // NULL, WKS and TXT records carry no record-data object
  // The record data gets the same shared message and everything after the fixed part; it reads
  // only what its layout needs.
  rdata_->Put("Reference", Value(reference_.Shared()));
  rdata_->Put("Raw", Value(wire::From(s, n + 11)));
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
          M::Get("NAME", [](NS_ResourceRecord& r) { return r.NAME(); }),
          M::Put("NAME", [](NS_ResourceRecord& r, const Value& v) { r.NAME(v); }),
          M::Get("R_TYPE", [](NS_ResourceRecord& r) { return r.R_TYPE(); }),
          M::Put("R_TYPE", [](NS_ResourceRecord& r, const Value& v) { r.R_TYPE(v); }),
          M::Get("R_CLASS", [](NS_ResourceRecord& r) { return r.R_CLASS(); }),
          M::Put("R_CLASS", [](NS_ResourceRecord& r, const Value& v) { r.R_CLASS(v); }),
          M::Get("TTL", [](NS_ResourceRecord& r) { return r.TTL(); }),
          M::Put("TTL", [](NS_ResourceRecord& r, const Value& v) { r.TTL(v); }),
          M::Get("RDLENGTH", [](NS_ResourceRecord& r) { return r.RDLENGTH(); }),
          M::Put("RDLENGTH", [](NS_ResourceRecord& r, const Value& v) { r.RDLENGTH(v); }),
          M::Get("RDATA", [](NS_ResourceRecord& r) { return r.RDATA(); }),
          M::Put("RDATA", [](NS_ResourceRecord& r, const Value& v) { r.RDATA(v); }),
          // The stored bytes themselves, shared rather than copied.
          M::Get("Raw", [](NS_ResourceRecord& r) { return r.raw_; }),
          M::Put("Raw", [](NS_ResourceRecord& r, const Value& v) { r.Raw(v); }),
          M::Put("Reference", [](NS_ResourceRecord& r, const Value& v) { r.Reference(v); }),
      }};
  return info;
}

}  // namespace corvane
