#include "corvane/codec/ns_rdata_minfo.h"

#include <string_view>

#include "corvane/automation/identifiers.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/wire.h"

namespace corvane {

namespace mb = modBinaryUtilities;

void NS_RDATA_MINFO::RMAILBX(const Value& v) {
  rdata::StoreLimitedText(rmailbx_, v, errors::kRMAILBXTooLong);
}

void NS_RDATA_MINFO::EMAILBX(const Value& v) {
  rdata::StoreLimitedText(emailbx_, v, errors::kEMAILBXTooLong);
}

std::string NS_RDATA_MINFO::Raw() const {
  return mb::NameToLabels(RMAILBX()) + mb::NameToLabels(EMAILBX());
}

void NS_RDATA_MINFO::Raw(const Value& v) {
  TextRef bytes = v.ToTextRef();
  std::string_view s = *bytes;
  reference_.RequireForDecoding();
  // Measured as it stands here, a pointer being two bytes, before either name is stored: a
  // first name that runs out leaves both fields as they were.
  auto first = static_cast<std::size_t>(mb::MeasureEntity(s, "Label"));
  rmailbx_ = mb::LabelsToName(s, reference_.View());
  emailbx_ = mb::LabelsToName(wire::From(s, first + 1), reference_.View());
}

const TypeInfo& NS_RDATA_MINFO::TypeInformation() {
  using M = Members<NS_RDATA_MINFO>;
  static const TypeInfo info{
      "NS_RDATA_MINFO",
      "_NS_RDATA_MINFO",
      identifiers::kNS_RDATA_MINFO.class_id,
      identifiers::kNS_RDATA_MINFO.interface_id,
      false,
      {
          M::Get("RMAILBX", [](NS_RDATA_MINFO& o) { return o.RMAILBX(); }),
          M::Put("RMAILBX", [](NS_RDATA_MINFO& o, const Value& v) { o.RMAILBX(v); }),
          M::Get("EMAILBX", [](NS_RDATA_MINFO& o) { return o.EMAILBX(); }),
          M::Put("EMAILBX", [](NS_RDATA_MINFO& o, const Value& v) { o.EMAILBX(v); }),
          M::Get("Raw", [](NS_RDATA_MINFO& o) { return o.Raw(); }),
          M::Put("Raw", [](NS_RDATA_MINFO& o, const Value& v) { o.Raw(v); }),
          M::Put("Reference", [](NS_RDATA_MINFO& o, const Value& v) { o.Reference(v); }),
          M::Get("Reference", [](NS_RDATA_MINFO& o) { return o.reference_.Shared(); }),
      }};
  return info;
}

}  // namespace corvane
