/*
 * Converts the two character-strings of HINFO record data between the object's fields and their
 * wire bytes, and builds the table through which automation callers reach them. The setters and
 * DecodeBytes both fill cpu_ and os_, and Raw composes its bytes from what those hold. Reference
 * has to be written before Raw, since decoding stops at once without it.
 */
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/automation/identifiers.h"

#include <string_view>

#include "corvane/codec/errors.h"
#include "corvane/codec/internal/rdata_fields.h"
#include "corvane/codec/internal/wire_cursor.h"

namespace corvane {

namespace {

// A character-string: its length byte and its bytes. The fields never exceed 255 characters.
void AppendCharacterString(std::string& out, std::string_view text) {
  // One byte holds lengths up to 255; a size of 256 would be written as 0, and a reader would take
  // the text for the next string.
  out.push_back(static_cast<char>(static_cast<unsigned char>(text.size())));
  out += text;
}

}  // namespace

void NS_RDATA_HINFO::CPU(const Value& v) { rdata::StoreLimitedText(cpu_, v, errors::kCPUTooLong); }

void NS_RDATA_HINFO::OS(const Value& v) { rdata::StoreLimitedText(os_, v, errors::kOSTooLong); }

// An empty field still adds its zero length byte: CPU "PC" with no OS gives 02 50 43 00.
std::string NS_RDATA_HINFO::Raw() const {
  std::string out;
  AppendCharacterString(out, CPU());
  AppendCharacterString(out, OS());
  return out;
}

rdata::Outcome NS_RDATA_HINFO::DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo*) {
  if (ReferenceView().empty()) return {rdata::Fault::kReferenceNotSet};
  // Each string is cut short by the end of the bytes; a missing length byte fails.
  wire::Cursor cursor(bytes.View());
  std::uint8_t length = 0;
  if (!cursor.ReadByte(length)) return {rdata::Fault::kInvalidArgument};
  cpu_ = cursor.Rest().substr(0, length);
  // Moves past the bytes taken, not the length announced: 5 announced with 3 left gives a
  // 3-character CPU, and the next read fails.
  cursor.Skip(cpu_.size());
  // CPU is already replaced here, so a failure leaves the new CPU beside the old OS.
  if (!cursor.ReadByte(length)) return {rdata::Fault::kInvalidArgument};
  os_ = cursor.Rest().substr(0, length);
  return {};
}

const TypeInfo& NS_RDATA_HINFO::TypeInformation() {
  using M = Members<NS_RDATA_HINFO>;
  // Built on the first call and shared by all objects afterwards.
  static const TypeInfo info{
      "NS_RDATA_HINFO",
      "_NS_RDATA_HINFO",
      identifiers::kNS_RDATA_HINFO.class_id,
      identifiers::kNS_RDATA_HINFO.interface_id,
      true,
      {
          M::Get("CPU", [](NS_RDATA_HINFO& o) { return o.CPU(); })
              .Doc("The CPU string, at most 255 characters."),
          M::Put("CPU", [](NS_RDATA_HINFO& o, const Value& v) { o.CPU(v); }),
          M::Get("OS", [](NS_RDATA_HINFO& o) { return o.OS(); })
              .Doc("The operating-system string, at most 255 characters."),
          M::Put("OS", [](NS_RDATA_HINFO& o, const Value& v) { o.OS(v); }),
          M::Get("Raw", [](NS_RDATA_HINFO& o) { return o.Raw(); })
              .Typed("bytes")
              .Doc("The wire form, two character-strings: reading composes it, writing decodes it "
                   "(Reference first)."),
          M::Put("Raw", [](NS_RDATA_HINFO& o, const Value& v) { o.Raw(v); }).Typed("bytes"),
          M::Put("Reference", [](NS_RDATA_HINFO& o, const Value& v) { o.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the record data is read from; written before Raw."),
          M::Get("Reference", [](NS_RDATA_HINFO& o) { return o.SharedReference(); }).Typed("bytes"),
      }};
  return info;
}

}  // namespace corvane
