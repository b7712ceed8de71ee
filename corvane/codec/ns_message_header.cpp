/*
 * Converts the 12-byte DNS header to and from an array of signed 16-bit fields, and publishes
 * those fields by name to automation callers. Composing packs the array into two flag bytes and
 * five 16-bit words; decoding runs a cursor over the bytes in the same order and fills the array
 * as it goes. Composing appends the whole header or nothing, while a decode that raises keeps the
 * fields it has already stored.
 */
#include "corvane/codec/ns_message_header.h"

#include <limits>

#include "corvane/automation/error.h"
#include "corvane/automation/identifiers.h"
#include "corvane/codec/internal/wire.h"
#include "corvane/codec/internal/wire_cursor.h"

namespace corvane {

namespace {

// Indexed by Field, so the order must follow the enum; TypeInformation pairs each name with the
// text at the same index of kFieldDocs.
constexpr std::array<std::string_view, NS_MessageHeader::kFieldCount> kFieldNames = {
    "ID", "QR",    "OPCODE",  "AA",      "TC",      "RD",     "RA",
    "Z",  "RCODE", "QDCOUNT", "ANCOUNT", "NSCOUNT", "ARCOUNT"};

constexpr std::array<std::string_view, NS_MessageHeader::kFieldCount> kFieldDocs = {
    "The message identifier, which an answer repeats (held signed: 0xFFFF reads as -1).",
    "1 in a response, 0 in a query.",
    "The kind of query: 0 a standard query.",
    "1 when the answering server is an authority for the name.",
    "1 when the message was truncated.",
    "1 when recursion is desired.",
    "1 when the server offers recursion.",
    "Reserved, 0 to 7.",
    "The response code: 0 no error, 2 server failure, 3 no such name ...",
    "The number of questions.",
    "The number of answer records.",
    "The number of authority records.",
    "The number of additional records."};

// A product in signed 16-bit arithmetic, as the flag bytes are formed.
std::int32_t Product16(std::int16_t field, std::int32_t factor) {
  // Multiplied in 32 bits, so the check sees the true product: a QR of 255 gives 32640 and passes
  // here, 256 gives 32768 and raises.
  std::int32_t p = field * factor;
  if (p < std::numeric_limits<std::int16_t>::min() ||
      p > std::numeric_limits<std::int16_t>::max()) {
    errors::RaiseOverflow();
  }
  return p;
}

char FlagByte(std::int32_t bits) {
  // A negative field makes the combined bits negative, so it is refused like a value above 255 (QR
  // 2 gives 256). An OPCODE of 16 gives 128, which passes and reads back as QR 1.
  if (bits < 0 || bits > 255) errors::RaiseInvalidArgument();
  return static_cast<char>(bits);
}

}  // namespace

std::string NS_MessageHeader::Raw() const {
  std::string out;
  AppendRaw(out);
  return out;
}

void NS_MessageHeader::AppendRaw(std::string& out) const {
  // Formed in full before anything is appended: a field that cannot be composed leaves `out`
  // as it was.
  const char flags[2] = {FlagByte(Product16(QR(), 128) | Product16(OPCODE(), 8) |
                                  Product16(AA(), 4) | Product16(TC(), 2) | RD()),
                         FlagByte(Product16(RA(), 128) | Product16(Z(), 16) | RCODE())};
  wire::AppendWord16(out, ID());
  out.append(flags, 2);
  // Counts go out as their low 16 bits, so a count of -1 is written as 0xFFFF, which Decode then
  // refuses as an overflow.
  wire::AppendWord16(out, QDCOUNT());
  wire::AppendWord16(out, ANCOUNT());
  wire::AppendWord16(out, NSCOUNT());
  wire::AppendWord16(out, ARCOUNT());
}

void NS_MessageHeader::Raw(const Value& v) { Decode(*v.ToTextRef()); }

void NS_MessageHeader::Decode(std::string_view bytes) {
  // Input too short for the flags still changes the identifier first: empty input stores 0, a lone
  // 0x12 stores 18.
  wire::Cursor cursor(bytes);
  // The identifier reads as the signed value with the same bits, so every identifier written
  // (-1 goes out as 0xFF 0xFF) reads back; a missing flag byte raises kInvalidArgument.
  fields_[kID] = static_cast<std::int16_t>(static_cast<std::uint16_t>(cursor.ReadField(2)));
  std::uint8_t b = 0;
  if (!cursor.ReadByte(b)) errors::RaiseInvalidArgument();
  // Each flag is masked and then divided down to its lowest bit: 0x85 gives QR 1, OPCODE 0, AA 1,
  // TC 0, RD 1.
  fields_[kQR] = static_cast<std::int16_t>((b & 0x80) / 128);
  fields_[kOPCODE] = static_cast<std::int16_t>((b & 0x78) / 8);
  fields_[kAA] = static_cast<std::int16_t>((b & 0x04) / 4);
  fields_[kTC] = static_cast<std::int16_t>((b & 0x02) / 2);
  fields_[kRD] = static_cast<std::int16_t>(b & 0x01);
  if (!cursor.ReadByte(b)) errors::RaiseInvalidArgument();
  fields_[kRA] = static_cast<std::int16_t>((b & 0x80) / 128);
  fields_[kZ] = static_cast<std::int16_t>((b & 0x70) / 16);
  fields_[kRCODE] = static_cast<std::int16_t>(b & 0x0F);
  // A count of 32768 or more raises kOverflow, leaving it and those after it as they were.
  for (Field f : {kQDCOUNT, kANCOUNT, kNSCOUNT, kARCOUNT}) {
    // A count cut off by the end is no fault: ten bytes of input leave ARCOUNT at 0.
    rdata::RaiseIfFailed({wire::ToInt16(cursor.ReadField(2), fields_[f])});
  }
}

const TypeInfo& NS_MessageHeader::TypeInformation() {
  static const TypeInfo info = [] {
    using M = Members<NS_MessageHeader>;
    TypeInfo t{"NS_MessageHeader",
               "_NS_MessageHeader",
               identifiers::kNS_MessageHeader.class_id,
               identifiers::kNS_MessageHeader.interface_id,
               false,
               {}};
    for (int f = 0; f < kFieldCount; ++f) {
      auto field = static_cast<Field>(f);
      // The lambdas outlive this loop, so they capture the field by value.
      t.members.push_back(M::Get(kFieldNames[f], [field](NS_MessageHeader& h) {
                            return h.FieldValue(field);
                          }).Doc(kFieldDocs[f]));
      t.members.push_back(M::Put(
          kFieldNames[f], [field](NS_MessageHeader& h, const Value& v) { h.SetField(field, v); }));
    }
    t.members.push_back(
        M::Put("Raw", [](NS_MessageHeader& h, const Value& v) { h.Raw(v); }).Typed("bytes"));
    t.members.push_back(
        M::Get("Raw", [](NS_MessageHeader& h) { return h.Raw(); })
            .Typed("bytes")
            .Doc(
                "The 12 wire bytes: reading composes them, writing decodes them into the fields."));
    return t;
  }();
  return info;
}

}  // namespace corvane
