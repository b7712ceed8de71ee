#include "corvane/codec/ns_rdata_soa.h"

#include <array>
#include <string_view>

#include "corvane/automation/identifiers.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/wire.h"

namespace corvane {

namespace mb = modBinaryUtilities;

void NS_RDATA_SOA::MNAME(const Value& v) {
  rdata::StoreLimitedText(mname_, v, errors::kMNAMETooLong);
}

void NS_RDATA_SOA::RNAME(const Value& v) {
  rdata::StoreLimitedText(rname_, v, errors::kRNAMETooLong);
}

std::string NS_RDATA_SOA::Raw() const {
  std::string out = mb::NameToLabels(mname_) + mb::NameToLabels(rname_);
  for (std::int32_t number : {serial_, refresh_, retry_, expire_, minimum_}) {
    wire::AppendWord32(out, number);
  }
  return out;
}

void NS_RDATA_SOA::Raw(const Value& v) {
  reference_.RequireForDecoding();
  TextRef bytes = v.ToTextRef();
  std::string_view s = *bytes;
  mname_ = mb::LabelsToName(s, reference_.View());
  std::size_t p = static_cast<std::size_t>(mb::MeasureEntity(s, "Label")) + 1;
  std::string_view rest = wire::From(s, p);
  rname_ = mb::LabelsToName(rest, reference_.View());
  p += static_cast<std::size_t>(mb::MeasureEntity(rest, "Label"));
  // Unsigned 32-bit values on the wire, kept as the signed value with the same bits (a serial of
  // 3005124829 reads as -1289842467, and writing that back gives the same four bytes).
  for (std::int32_t* number : {&serial_, &refresh_, &retry_, &expire_, &minimum_}) {
    *number = wire::SignedWord32At(s, p);
    p += 4;
  }
}

const TypeInfo& NS_RDATA_SOA::TypeInformation() {
  using M = Members<NS_RDATA_SOA>;
  static const TypeInfo info{
      "NS_RDATA_SOA",
      "_NS_RDATA_SOA",
      identifiers::kNS_RDATA_SOA.class_id,
      identifiers::kNS_RDATA_SOA.interface_id,
      false,
      {
          M::Get("MNAME", [](NS_RDATA_SOA& o) { return o.MNAME(); }),
          M::Put("MNAME", [](NS_RDATA_SOA& o, const Value& v) { o.MNAME(v); }),
          M::Get("RNAME", [](NS_RDATA_SOA& o) { return o.RNAME(); }),
          M::Put("RNAME", [](NS_RDATA_SOA& o, const Value& v) { o.RNAME(v); }),
          M::Get("SERIAL", [](NS_RDATA_SOA& o) { return o.SERIAL(); }),
          M::Put("SERIAL", [](NS_RDATA_SOA& o, const Value& v) { o.SERIAL(v); }),
          M::Get("REFRESH", [](NS_RDATA_SOA& o) { return o.REFRESH(); }),
          M::Put("REFRESH", [](NS_RDATA_SOA& o, const Value& v) { o.REFRESH(v); }),
          M::Get("RETRY", [](NS_RDATA_SOA& o) { return o.RETRY(); }),
          M::Put("RETRY", [](NS_RDATA_SOA& o, const Value& v) { o.RETRY(v); }),
          M::Get("EXPIRE", [](NS_RDATA_SOA& o) { return o.EXPIRE(); }),
          M::Put("EXPIRE", [](NS_RDATA_SOA& o, const Value& v) { o.EXPIRE(v); }),
          M::Get("MINIMUM", [](NS_RDATA_SOA& o) { return o.MINIMUM(); }),
          M::Put("MINIMUM", [](NS_RDATA_SOA& o, const Value& v) { o.MINIMUM(v); }),
          M::Get("Raw", [](NS_RDATA_SOA& o) { return o.Raw(); }),
          M::Put("Raw", [](NS_RDATA_SOA& o, const Value& v) { o.Raw(v); }),
          M::Put("Reference", [](NS_RDATA_SOA& o, const Value& v) { o.Reference(v); }),
          M::Get("Reference", [](NS_RDATA_SOA& o) { return o.reference_.Shared(); }),
      }};
  return info;
}

}  // namespace corvane
