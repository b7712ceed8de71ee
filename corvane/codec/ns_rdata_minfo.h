#pragma once

#include <string>

#include "corvane/automation/object.h"
#include "corvane/codec/rdata_fields.h"

namespace corvane {

// The record data of a MINFO record: the responsible mailbox and the error mailbox.
class NS_RDATA_MINFO : public Object {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  const std::string& RMAILBX() const noexcept { return rmailbx_; }
  // At most 255 characters: a longer name empties the field and raises
  // kRMAILBXTooLong or kEMAILBXTooLong.
  void RMAILBX(const Value& v);
  const std::string& EMAILBX() const noexcept { return emailbx_; }
  void EMAILBX(const Value& v);

  // Both names as uncompressed labels.
  std::string Raw() const;
  // Decodes both names; the second starts right after the first as it stands on the wire (a
  // pointer counted as its two bytes). Refused while Reference is empty.
  void Raw(const Value& v);

  void Reference(const Value& v) { reference_.Store(v); }
  const std::string& Reference() const noexcept { return reference_.Text(); }

 private:
  std::string rmailbx_;
  std::string emailbx_;
  rdata::MessageReference reference_;
};

}  // namespace corvane
