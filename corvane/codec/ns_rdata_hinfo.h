#pragma once

#include <string>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_data.h"

namespace corvane {

// The record data of an HINFO record: CPU and operating-system character-strings. The one
// record-data class that callers may create ("Corvane.NS_RDATA_HINFO").
class CORVANE_EXPORT NS_RDATA_HINFO : public rdata::RecordData {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  const std::string& CPU() const noexcept { return cpu_; }
  // At most 255 characters: longer text empties the field and raises kCPUTooLong or
  // kOSTooLong.
  void CPU(const Value& v);
  const std::string& OS() const noexcept { return os_; }
  void OS(const Value& v);

  // Two character-strings: a length byte and the bytes of each.
  std::string Raw() const;
  // Refused while Reference is empty, although no name is decoded: the record data classes
  // all take bytes only together with the message they came from.
  void Raw(const Value& v) { DecodeValue(v); }

 protected:
  rdata::Outcome DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) override;

 private:
  std::string cpu_;
  std::string os_;
};

}  // namespace corvane
