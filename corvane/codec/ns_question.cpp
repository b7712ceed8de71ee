/*
 * Composes and decodes one question entry: an encoded name followed by a 16-bit type and class.
 * Both ways of decoding meet in DecodeEntry: writing Raw resolves the name against the stored
 * reference and raises on a fault, while Decode resolves it against the message it was given and
 * returns the fault. Reference must therefore be written before Raw when the name is compressed.
 */
#include "corvane/codec/ns_question.h"
#include "corvane/automation/identifiers.h"

#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/wire.h"
#include "corvane/codec/internal/wire_cursor.h"

namespace corvane {

namespace mb = modBinaryUtilities;

std::string NS_Question::Raw() const {
  std::string out;
  AppendRaw(out);
  return out;
}

// The six extra bytes are four for type and class and two for the first length byte and the
// closing zero: "a.bc" has 4 characters and takes 10 bytes.
void NS_Question::AppendRaw(std::string& out) const {
  // A piece of 256 characters or more (kInvalidArgument) leaves `out` as it was.
  out.reserve(out.size() + QNAME().size() + 6);
  mb::AppendLabels(out, QNAME());
  wire::AppendWord16(out, QTYPE());
  wire::AppendWord16(out, QCLASS());
}

void NS_Question::Raw(const Value& v) {
  TextRef text = v.ToTextRef();
  // Empty input resets the entry without raising; the reference stays for the next write.
  if (text->empty()) {
    qclass_ = 0;
    qtype_ = 0;
    qname_.clear();
    return;
  }
  rdata::RaiseIfFailed(DecodeEntry(*text, 0, wire::View(reference_), nullptr, {}));
}

rdata::Outcome NS_Question::Decode(const TextRef& message, std::size_t offset,
                                   rdata::NameMemo* memo, DecodeOptions options) {
  // Kept even when decoding fails, so a later write of Raw resolves against this message.
  reference_ = message;
  const std::string_view bytes = wire::View(message);
  return DecodeEntry(bytes, offset, bytes, memo, options);
}

rdata::Outcome NS_Question::DecodeEntry(std::string_view bytes, std::size_t offset,
                                        std::string_view reference, rdata::NameMemo* memo,
                                        DecodeOptions options) {
  // Read into a local, so a name that cannot be read leaves qname_ as it was. A measure fault is
  // returned only after the name is stored, with type and class still untouched.
  std::string name;
  const wire::NameRead read = wire::ReadName(bytes, offset, reference, &name, memo);
  if (read.fault != rdata::Fault::kNone) return {read.fault};
  qname_ = std::move(name);
  if (read.measure_fault != rdata::Fault::kNone) return {read.measure_fault};
  // The type begins after the bytes the name takes in this entry, which can be fewer than its text
  // when it is compressed.
  wire::Cursor cursor(bytes, offset + read.wire_length);
  // With all_types a wire value of 65281 is stored as -255. Otherwise it is an overflow that
  // leaves its field alone, and one in QTYPE stops before QCLASS is read.
  if (options.all_types) {
    qtype_ = static_cast<std::int16_t>(cursor.ReadField(2));
    qclass_ = static_cast<std::int16_t>(cursor.ReadField(2));
    return {};
  }
  if (rdata::Fault f = wire::ToInt16(cursor.ReadField(2), qtype_); f != rdata::Fault::kNone) {
    return {f};
  }
  return {wire::ToInt16(cursor.ReadField(2), qclass_)};
}

const TypeInfo& NS_Question::TypeInformation() {
  using M = Members<NS_Question>;
  static const TypeInfo info{
      "NS_Question",
      "_NS_Question",
      identifiers::kNS_Question.class_id,
      identifiers::kNS_Question.interface_id,
      false,
      {
          M::Get("QNAME", [](NS_Question& q) { return q.QNAME(); })
              .Doc("The name asked about, dotted, without a trailing dot."),
          M::Put("QNAME", [](NS_Question& q, const Value& v) { q.QNAME(v); }),
          M::Get("QTYPE", [](NS_Question& q) { return q.QTYPE(); }).Doc("The TYPE asked for."),
          M::Put("QTYPE", [](NS_Question& q, const Value& v) { q.QTYPE(v); }),
          M::Get("QCLASS", [](NS_Question& q) { return q.QCLASS(); }).Doc("The CLASS asked for."),
          M::Put("QCLASS", [](NS_Question& q, const Value& v) { q.QCLASS(v); }),
          M::Put("Reference", [](NS_Question& q, const Value& v) { q.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the question is read from, so that compressed names can be "
                   "followed; written before Raw. Write only."),
          M::Get("Raw", [](NS_Question& q) { return q.Raw(); })
              .Typed("bytes")
              .Doc("The wire form: reading composes it, writing decodes it into the fields."),
          M::Put("Raw", [](NS_Question& q, const Value& v) { q.Raw(v); }).Typed("bytes"),
      }};
  return info;
}

}  // namespace corvane
