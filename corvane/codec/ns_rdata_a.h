#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_data.h"

namespace corvane {

// The record data of an A record: one IPv4 address. Held as its four bytes; dotted text is built
// when ADDRESS is read. Text that a caller writes is kept exactly as written (007.0.0.1 stays so).
class CORVANE_EXPORT NS_RDATA_A : public rdata::RecordData {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  // The text as written, or the decoded bytes in dotted decimal ("0.0.0.0" for a new object).
  std::string ADDRESS() const;
  // Appends the same text to `out`.
  void AppendAddress(std::string& out) const;
  // Stores the text, then checks for four whole-number parts: a wrong shape leaves "0.0.0.0", a
  // part that does not convert (kTypeMismatch, kOverflow) leaves the rejected text. Parts outside
  // 0-255 are only refused when Raw is read.
  void ADDRESS(const Value& v);

  // The four address bytes, first part first.
  std::string Raw() const;
  // Takes the first four bytes of the value; fewer raise kInvalidArgument. No reference is needed.
  void Raw(const Value& v) { DecodeValue(v); }

 protected:
  rdata::Outcome DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) override;

 private:
  std::array<std::uint8_t, 4> octets_{};
  // Text a caller wrote, exactly as written; null while the address is the bytes above.
  std::unique_ptr<std::string> text_;
};

}  // namespace corvane
