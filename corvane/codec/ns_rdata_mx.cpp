/*
 * Reads and writes MX record data: a 16-bit preference followed by the exchange's name. Decoding
 * stores the preference first and then gives the name field its place in the shared bytes, with
 * compression pointers resolved in the Reference message. Reference must therefore be written
 * before Raw, and Settle has to run before that message is replaced.
 */
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/automation/identifiers.h"

#include <string_view>

#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/wire.h"
#include "corvane/codec/internal/wire_cursor.h"

namespace corvane {

namespace {
// The name follows the two preference bytes, so its offset is fixed.
constexpr std::size_t kExchangeAt = 2;
}  // namespace

namespace mb = modBinaryUtilities;

void NS_RDATA_MX::EXCHANGE(const Value& v) { exchange_.Store(v, errors::kEXCHANGETooLong); }

// A preference of 10 becomes 00 0A. The name is composed from its text, so a pointer in the
// decoded bytes does not come back as a pointer.
std::string NS_RDATA_MX::Raw() const {
  std::string out;
  wire::AppendWord16(out, PREFERENCE());
  out += mb::NameToLabels(EXCHANGE());
  return out;
}

rdata::Outcome NS_RDATA_MX::DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) {
  if (ReferenceView().empty()) return {rdata::Fault::kReferenceNotSet};
  const std::string_view s = bytes.View();
  wire::Cursor cursor(s);
  // A preference of 32768 or more fails here, before anything is stored, unless every type is
  // decoded: then it keeps its bits as a signed value.
  const std::uint32_t preference = cursor.ReadField(2);
  // With the option set, 65535 is stored as -1; without it the same value ends the decode and the
  // exchange keeps its old name.
  if (Options().all_types) {
    preference_ = static_cast<std::int16_t>(preference);
  } else if (rdata::Fault f = wire::ToInt16(preference, preference_); f != rdata::Fault::kNone) {
    return {f};
  }
  const wire::NameRead name = wire::ReadName(s, kExchangeAt, ReferenceView(), nullptr, memo);
  // The preference is already stored at this point, so a bad name leaves the new preference beside
  // the old exchange.
  if (name.fault != rdata::Fault::kNone) return {name.fault};
  exchange_.SetWire(bytes, kExchangeAt, name.wire_length, ReferenceView());
  return {};
}

// Only the name is read against the message; the preference is a plain number and needs nothing
// here.
void NS_RDATA_MX::Settle() { exchange_.Settle(ReferenceView()); }

const TypeInfo& NS_RDATA_MX::TypeInformation() {
  using M = Members<NS_RDATA_MX>;
  // Initialised on the first call; the reference returned stays valid for later callers because
  // the object is static.
  static const TypeInfo info{
      "NS_RDATA_MX",
      "_NS_RDATA_MX",
      identifiers::kNS_RDATA_MX.class_id,
      identifiers::kNS_RDATA_MX.interface_id,
      false,
      {
          M::Get("PREFERENCE", [](NS_RDATA_MX& o) { return o.PREFERENCE(); })
              .Doc("The preference of this exchange; lower values are preferred."),
          M::Put("PREFERENCE", [](NS_RDATA_MX& o, const Value& v) { o.PREFERENCE(v); }),
          M::Get("EXCHANGE", [](NS_RDATA_MX& o) { return o.EXCHANGE(); })
              .Doc("The host name of the mail exchange, dotted."),
          M::Put("EXCHANGE", [](NS_RDATA_MX& o, const Value& v) { o.EXCHANGE(v); }),
          M::Get("Raw", [](NS_RDATA_MX& o) { return o.Raw(); })
              .Typed("bytes")
              .Doc("The wire form of the record data: reading composes it, writing decodes it "
                   "(Reference first)."),
          M::Put("Raw", [](NS_RDATA_MX& o, const Value& v) { o.Raw(v); }).Typed("bytes"),
          M::Put("Reference", [](NS_RDATA_MX& o, const Value& v) { o.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the record data is read from; written before Raw."),
          M::Get("Reference", [](NS_RDATA_MX& o) { return o.SharedReference(); }).Typed("bytes"),
      }};
  return info;
}

}  // namespace corvane
