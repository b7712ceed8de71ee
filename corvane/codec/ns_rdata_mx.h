#pragma once

#include <cstdint>
#include <string>

#include "corvane/automation/object.h"
#include "corvane/codec/rdata_fields.h"

namespace corvane {

// The record data of an MX record: a preference and a mail exchanger's name.
class NS_RDATA_MX : public Object {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  // Signed: a wire preference of 32768 or more cannot be decoded (kOverflow).
  std::int16_t PREFERENCE() const noexcept { return preference_; }
  void PREFERENCE(const Value& v) { preference_ = v.ToInt16(); }
  const std::string& EXCHANGE() const noexcept { return exchange_; }
  // At most 255 characters: a longer name empties the field and raises
  // kEXCHANGETooLong.
  void EXCHANGE(const Value& v);

  // The preference's two bytes, then the name as uncompressed labels.
  std::string Raw() const;
  // Refused while Reference is empty.
  void Raw(const Value& v);

  void Reference(const Value& v) { reference_.Store(v); }
  const std::string& Reference() const noexcept { return reference_.Text(); }

 private:
  std::int16_t preference_ = 0;
  std::string exchange_;
  rdata::MessageReference reference_;
};

}  // namespace corvane
