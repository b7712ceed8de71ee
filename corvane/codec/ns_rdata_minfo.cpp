/*
 * Reads and writes MINFO record data, which is two domain names back to back. Decoding locates
 * both names in the value, following compression pointers into the Reference message, and hands
 * each field its position in the shared bytes. Reading a name or Raw needs that same message
 * again, so Reference comes before Raw, and Settle has to run before the message changes.
 */
#include "corvane/codec/ns_rdata_minfo.h"
#include "corvane/automation/identifiers.h"

#include <string_view>

#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/name_reader.h"

namespace corvane {

namespace mb = modBinaryUtilities;

void NS_RDATA_MINFO::RMAILBX(const Value& v) { rmailbx_.Store(v, errors::kRMAILBXTooLong); }

void NS_RDATA_MINFO::EMAILBX(const Value& v) { emailbx_.Store(v, errors::kEMAILBXTooLong); }

// Composed from the dotted texts, so a name that arrived as a two-byte pointer is written out in
// full and the result can be longer than the bytes decoded.
std::string NS_RDATA_MINFO::Raw() const {
  return mb::NameToLabels(RMAILBX()) + mb::NameToLabels(EMAILBX());
}

rdata::Outcome NS_RDATA_MINFO::DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) {
  if (ReferenceView().empty()) return {rdata::Fault::kReferenceNotSet};
  const std::string_view s = bytes.View();
  // Measured as it stands here, a pointer being two bytes, before either name is stored: a
  // first name that runs out leaves both fields as they were.
  const wire::NameRead first = wire::ReadName(s, 0, ReferenceView(), nullptr, memo);
  // The measured length is where the second name starts, so a fault in measuring is reported ahead
  // of any other fault in the first name.
  if (first.measure_fault != rdata::Fault::kNone) return {first.measure_fault};
  if (first.fault != rdata::Fault::kNone) return {first.fault};
  const wire::NameRead second =
      wire::ReadName(s, first.wire_length, ReferenceView(), nullptr, memo);
  // The first name is stored even when the second fails, which leaves the second as it was.
  rmailbx_.SetWire(bytes, 0, first.wire_length, ReferenceView());
  if (second.fault != rdata::Fault::kNone) return {second.fault};
  // Starts where the first name ended on the wire: if that was a two-byte pointer, the second name
  // is at offset 2, however long the first one's text is.
  emailbx_.SetWire(bytes, first.wire_length, second.wire_length, ReferenceView());
  return {};
}

// Both fields are read against ReferenceView, so this must run while it still returns the message
// they were decoded from.
void NS_RDATA_MINFO::Settle() {
  rmailbx_.Settle(ReferenceView());
  emailbx_.Settle(ReferenceView());
}

const TypeInfo& NS_RDATA_MINFO::TypeInformation() {
  using M = Members<NS_RDATA_MINFO>;
  // The entries go through the public members, so a name written by automation meets the same
  // length limit as one written from C++.
  static const TypeInfo info{
      "NS_RDATA_MINFO",
      "_NS_RDATA_MINFO",
      identifiers::kNS_RDATA_MINFO.class_id,
      identifiers::kNS_RDATA_MINFO.interface_id,
      false,
      {
          M::Get("RMAILBX", [](NS_RDATA_MINFO& o) { return o.RMAILBX(); })
              .Doc("The mailbox responsible for the mailing list or mailbox, dotted."),
          M::Put("RMAILBX", [](NS_RDATA_MINFO& o, const Value& v) { o.RMAILBX(v); }),
          M::Get("EMAILBX", [](NS_RDATA_MINFO& o) { return o.EMAILBX(); })
              .Doc("The mailbox that receives error messages, dotted."),
          M::Put("EMAILBX", [](NS_RDATA_MINFO& o, const Value& v) { o.EMAILBX(v); }),
          M::Get("Raw", [](NS_RDATA_MINFO& o) { return o.Raw(); })
              .Typed("bytes")
              .Doc("The wire form of the record data: reading composes it, writing decodes it "
                   "(Reference first)."),
          M::Put("Raw", [](NS_RDATA_MINFO& o, const Value& v) { o.Raw(v); }).Typed("bytes"),
          M::Put("Reference", [](NS_RDATA_MINFO& o, const Value& v) { o.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the record data is read from; written before Raw."),
          M::Get("Reference", [](NS_RDATA_MINFO& o) { return o.SharedReference(); }).Typed("bytes"),
      }};
  return info;
}

}  // namespace corvane
