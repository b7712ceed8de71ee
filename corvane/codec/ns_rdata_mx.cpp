#include "corvane/codec/ns_rdata_mx.h"

#include <string_view>

#include "corvane/automation/identifiers.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/wire.h"

namespace corvane {

namespace mb = modBinaryUtilities;

void NS_RDATA_MX::EXCHANGE(const Value& v) {
  rdata::StoreLimitedText(exchange_, v, errors::kEXCHANGETooLong);
}

std::string NS_RDATA_MX::Raw() const {
  std::string out;
  wire::AppendWord16(out, PREFERENCE());
  out += mb::NameToLabels(EXCHANGE());
  return out;
}

void NS_RDATA_MX::Raw(const Value& v) {
  reference_.RequireForDecoding();
  TextRef bytes = v.ToTextRef();
  std::string_view s = *bytes;
  // A preference of 32768 or more raises kOverflow here, before anything is stored.
  preference_ = wire::Word16At(s, 1);
  exchange_ = mb::LabelsToName(wire::From(s, 3), reference_.View());
}

const TypeInfo& NS_RDATA_MX::TypeInformation() {
  using M = Members<NS_RDATA_MX>;
  static const TypeInfo info{
      "NS_RDATA_MX",
      "_NS_RDATA_MX",
      identifiers::kNS_RDATA_MX.class_id,
      identifiers::kNS_RDATA_MX.interface_id,
      false,
      {
          M::Get("PREFERENCE", [](NS_RDATA_MX& o) { return o.PREFERENCE(); }),
          M::Put("PREFERENCE", [](NS_RDATA_MX& o, const Value& v) { o.PREFERENCE(v); }),
          M::Get("EXCHANGE", [](NS_RDATA_MX& o) { return o.EXCHANGE(); }),
          M::Put("EXCHANGE", [](NS_RDATA_MX& o, const Value& v) { o.EXCHANGE(v); }),
          M::Get("Raw", [](NS_RDATA_MX& o) { return o.Raw(); }),
          M::Put("Raw", [](NS_RDATA_MX& o, const Value& v) { o.Raw(v); }),
          M::Put("Reference", [](NS_RDATA_MX& o, const Value& v) { o.Reference(v); }),
          M::Get("Reference", [](NS_RDATA_MX& o) { return o.reference_.Shared(); }),
      }};
  return info;
}

}  // namespace corvane
