#pragma once

#include <string>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_data.h"

namespace corvane {

// The record data of a MINFO record: the responsible mailbox and the error mailbox.
class CORVANE_EXPORT NS_RDATA_MINFO : public rdata::RecordData {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  std::string RMAILBX() const { return rmailbx_.Text(ReferenceView()); }
  // At most 255 characters: a longer name empties the field and raises
  // kRMAILBXTooLong or kEMAILBXTooLong.
  void RMAILBX(const Value& v);
  std::string EMAILBX() const { return emailbx_.Text(ReferenceView()); }
  void EMAILBX(const Value& v);
  // Append the same texts to `out`.
  void AppendRMAILBX(std::string& out) const { rmailbx_.AppendText(out, ReferenceView()); }
  void AppendEMAILBX(std::string& out) const { emailbx_.AppendText(out, ReferenceView()); }

  // Both names as uncompressed labels.
  std::string Raw() const;
  // Decodes both names; the second starts right after the first as it stands on the wire (a
  // pointer counted as its two bytes). Refused while Reference is empty.
  void Raw(const Value& v) { DecodeValue(v); }

 protected:
  rdata::Outcome DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) override;
  void Settle() override;

 private:
  rdata::NameField rmailbx_;
  rdata::NameField emailbx_;
};

}  // namespace corvane
