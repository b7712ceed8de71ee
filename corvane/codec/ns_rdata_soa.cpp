/*
 * Reads and writes SOA record data: two names of varying length, then five 32-bit numbers.
 * Decoding walks the value from front to back, each part starting where the one before it ended on
 * the wire, and stores as it goes, so a failure keeps the parts already read. The names stay tied
 * to the Reference message, which has to be written before Raw and must not change until Settle
 * has run. Raw composes the same layout from the current fields, with both names written in full.
 */
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/automation/identifiers.h"

#include <array>
#include <string_view>

#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/wire.h"
#include "corvane/codec/internal/wire_cursor.h"

namespace corvane {

namespace mb = modBinaryUtilities;

// Each name has its own error constant, so the caller can tell which of the two was too long.
void NS_RDATA_SOA::MNAME(const Value& v) { mname_.Store(v, errors::kMNAMETooLong); }

void NS_RDATA_SOA::RNAME(const Value& v) { rname_.Store(v, errors::kRNAMETooLong); }

std::string NS_RDATA_SOA::Raw() const {
  std::string out = mb::NameToLabels(MNAME()) + mb::NameToLabels(RNAME());
  // The order of this list is the wire order and has to match the list in DecodeBytes; a swap in
  // one of them would exchange two values on a round trip. A refresh of 3600 is written as 00 00
  // 0E 10.
  for (std::int32_t number : {serial_, refresh_, retry_, expire_, minimum_}) {
    wire::AppendWord32(out, number);
  }
  return out;
}

rdata::Outcome NS_RDATA_SOA::DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) {
  if (ReferenceView().empty()) return {rdata::Fault::kReferenceNotSet};
  const std::string_view s = bytes.View();
  const wire::NameRead mname = wire::ReadName(s, 0, ReferenceView(), nullptr, memo);
  // Nothing has been stored yet, so a first name that cannot be read leaves the whole object as it
  // was.
  if (mname.fault != rdata::Fault::kNone) return {mname.fault};
  // Each field is stored as soon as it is decoded.
  mname_.SetWire(bytes, 0, mname.wire_length, ReferenceView());
  // The first name is kept, but without a sound length the start of the second is unknown, so
  // decoding ends here.
  if (mname.measure_fault != rdata::Fault::kNone) return {mname.measure_fault};
  // The length on the wire counts, not that of the text: with both names sent as two-byte
  // pointers, RNAME starts at 2, the numbers start at 4 and the full data is 24 bytes.
  const std::size_t rname_at = mname.wire_length;
  const wire::NameRead rname = wire::ReadName(s, rname_at, ReferenceView(), nullptr, memo);
  if (rname.fault != rdata::Fault::kNone) return {rname.fault};
  rname_.SetWire(bytes, rname_at, rname.wire_length, ReferenceView());
  // The numbers are placed by this length, so a fault in it stops the decode with both names new
  // and the five numbers old.
  if (rname.measure_fault != rdata::Fault::kNone) return {rname.measure_fault};
  // Unsigned 32-bit values on the wire, kept as the signed value with the same bits (a serial of
  // 3005124829 reads as -1289842467, and writing that back gives the same four bytes). A number
  // cut short by the end of the bytes combines the bytes present (0 when none).
  wire::Cursor cursor(s, rname_at + rname.wire_length);
  // Running short raises no fault: with 6 bytes left, the serial takes four, the refresh combines
  // the last two, and the other three become 0, replacing what they held before.
  for (std::int32_t* number : {&serial_, &refresh_, &retry_, &expire_, &minimum_}) {
    *number = static_cast<std::int32_t>(cursor.ReadField(4));
  }
  return {};
}

// The names are the only fields read against the message; the numbers are already plain values.
// Call it before the reference is replaced, or pointers in the names would be followed in the
// wrong message.
void NS_RDATA_SOA::Settle() {
  mname_.Settle(ReferenceView());
  rname_.Settle(ReferenceView());
}

const TypeInfo& NS_RDATA_SOA::TypeInformation() {
  using M = Members<NS_RDATA_SOA>;
  // One table serves all objects and is built on first use. The entries for the numbers use the
  // signed members, so automation callers see the same negative values as C++ callers.
  static const TypeInfo info{
      "NS_RDATA_SOA",
      "_NS_RDATA_SOA",
      identifiers::kNS_RDATA_SOA.class_id,
      identifiers::kNS_RDATA_SOA.interface_id,
      false,
      {
          M::Get("MNAME", [](NS_RDATA_SOA& o) { return o.MNAME(); })
              .Doc("The name of the zone's primary server, dotted."),
          M::Put("MNAME", [](NS_RDATA_SOA& o, const Value& v) { o.MNAME(v); }),
          M::Get("RNAME", [](NS_RDATA_SOA& o) { return o.RNAME(); })
              .Doc("The mailbox of the person responsible for the zone, dotted."),
          M::Put("RNAME", [](NS_RDATA_SOA& o, const Value& v) { o.RNAME(v); }),
          M::Get("SERIAL", [](NS_RDATA_SOA& o) { return o.SERIAL(); })
              .Doc("The zone's serial number (32 bits, held signed: 3005124829 reads as "
                   "-1289842467)."),
          M::Put("SERIAL", [](NS_RDATA_SOA& o, const Value& v) { o.SERIAL(v); }),
          M::Get("REFRESH", [](NS_RDATA_SOA& o) { return o.REFRESH(); })
              .Doc("Seconds before the zone should be refreshed."),
          M::Put("REFRESH", [](NS_RDATA_SOA& o, const Value& v) { o.REFRESH(v); }),
          M::Get("RETRY", [](NS_RDATA_SOA& o) { return o.RETRY(); })
              .Doc("Seconds before a failed refresh is retried."),
          M::Put("RETRY", [](NS_RDATA_SOA& o, const Value& v) { o.RETRY(v); }),
          M::Get("EXPIRE", [](NS_RDATA_SOA& o) { return o.EXPIRE(); })
              .Doc("Seconds after which the zone is no longer authoritative."),
          M::Put("EXPIRE", [](NS_RDATA_SOA& o, const Value& v) { o.EXPIRE(v); }),
          M::Get("MINIMUM", [](NS_RDATA_SOA& o) { return o.MINIMUM(); })
              .Doc("The minimum TTL of the zone's records."),
          M::Put("MINIMUM", [](NS_RDATA_SOA& o, const Value& v) { o.MINIMUM(v); }),
          M::Get("Raw", [](NS_RDATA_SOA& o) { return o.Raw(); })
              .Typed("bytes")
              .Doc("The wire form of the record data: reading composes it, writing decodes it "
                   "(Reference first)."),
          M::Put("Raw", [](NS_RDATA_SOA& o, const Value& v) { o.Raw(v); }).Typed("bytes"),
          M::Put("Reference", [](NS_RDATA_SOA& o, const Value& v) { o.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the record data is read from; written before Raw."),
          M::Get("Reference", [](NS_RDATA_SOA& o) { return o.SharedReference(); }).Typed("bytes"),
      }};
  return info;
}

}  // namespace corvane
