#pragma once

#include <cstdint>
#include <string>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_data.h"

namespace corvane {

// The record data of an MX record: a preference and a mail exchanger's name.
class CORVANE_EXPORT NS_RDATA_MX : public rdata::RecordData {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  // Signed: a wire preference of 32768 or more cannot be decoded (kOverflow).
  std::int16_t PREFERENCE() const noexcept { return preference_; }
  void PREFERENCE(const Value& v) { preference_ = v.ToInt16(); }
  std::string EXCHANGE() const { return exchange_.Text(ReferenceView()); }
  // Appends the same text to `out`.
  void AppendEXCHANGE(std::string& out) const { exchange_.AppendText(out, ReferenceView()); }
  // At most 255 characters: a longer name empties the field and raises
  // kEXCHANGETooLong.
  void EXCHANGE(const Value& v);

  // The preference's two bytes, then the name as uncompressed labels.
  std::string Raw() const;
  // Refused while Reference is empty.
  void Raw(const Value& v) { DecodeValue(v); }

 protected:
  rdata::Outcome DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) override;
  void Settle() override;

 private:
  std::int16_t preference_ = 0;
  rdata::NameField exchange_;
};

}  // namespace corvane
