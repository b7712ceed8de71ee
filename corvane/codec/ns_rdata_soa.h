#pragma once

#include <cstdint>
#include <string>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_data.h"

namespace corvane {

// The record data of an SOA record: two names and five 32-bit timing numbers of a zone.
class CORVANE_EXPORT NS_RDATA_SOA : public rdata::RecordData {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  std::string MNAME() const { return mname_.Text(ReferenceView()); }
  // At most 255 characters: a longer name empties the field and raises kMNAMETooLong
  // or kRNAMETooLong.
  void MNAME(const Value& v);
  std::string RNAME() const { return rname_.Text(ReferenceView()); }
  void RNAME(const Value& v);
  // Append the same texts to `out`.
  void AppendMNAME(std::string& out) const { mname_.AppendText(out, ReferenceView()); }
  void AppendRNAME(std::string& out) const { rname_.AppendText(out, ReferenceView()); }

  // Signed 32-bit: a wire number of 2^31 or more reads as the signed value with the same bits,
  // and a negative number is written as its two's-complement pattern.
  std::int32_t SERIAL() const noexcept { return serial_; }
  void SERIAL(const Value& v) { serial_ = v.ToInt32(); }
  std::int32_t REFRESH() const noexcept { return refresh_; }
  void REFRESH(const Value& v) { refresh_ = v.ToInt32(); }
  std::int32_t RETRY() const noexcept { return retry_; }
  void RETRY(const Value& v) { retry_ = v.ToInt32(); }
  std::int32_t EXPIRE() const noexcept { return expire_; }
  void EXPIRE(const Value& v) { expire_ = v.ToInt32(); }
  std::int32_t MINIMUM() const noexcept { return minimum_; }
  void MINIMUM(const Value& v) { minimum_ = v.ToInt32(); }

  // Both names as uncompressed labels, then the five numbers, most significant byte first.
  std::string Raw() const;
  // Refused while Reference is empty. Numbers cut short by the end of the value combine the
  // bytes present (0 when none).
  void Raw(const Value& v) { DecodeValue(v); }

 protected:
  rdata::Outcome DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) override;
  void Settle() override;

 private:
  rdata::NameField mname_;
  rdata::NameField rname_;
  std::int32_t serial_ = 0;
  std::int32_t refresh_ = 0;
  std::int32_t retry_ = 0;
  std::int32_t expire_ = 0;
  std::int32_t minimum_ = 0;
};

}  // namespace corvane
