/*
 * Checks that a message header composes its fields into twelve bytes and decodes them again. Whole
 * field sets move between an array and the object, so a case can compare the complete state after
 * a success or a failure. The tests go from composing and its refusals, through decoding and
 * decodes that stop part-way, to access by member name. Table cases start from a new header, so
 * none depends on the one before it.
 */
#include "corvane/codec/ns_message_header.h"

#include <gtest/gtest.h>

#include <array>

#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Hex;
using H = NS_MessageHeader;
using Fields = std::array<std::int16_t, H::kFieldCount>;

Fields FieldsOf(const H& h) {
  Fields f{};
  for (int i = 0; i < H::kFieldCount; ++i) f[i] = h.FieldValue(static_cast<H::Field>(i));
  return f;
}

// Stores the values in the enum order that FieldsOf reads. Values too wide for their bits pass
// through, as OPCODE 16 does below; range errors appear when Raw composes.
void SetAll(H& h, const Fields& f) {
  for (int i = 0; i < H::kFieldCount; ++i) h.SetField(static_cast<H::Field>(i), f[i]);
}

TEST(MessageHeaderTest, ComposesFromFields) {
  struct Case {
    Fields fields;  // ID QR OPCODE AA TC RD RA Z RCODE QD AN NS AR
    std::string raw;
  };
  // In the third case the first flag byte is QR 1*128 + OPCODE 2*8 + AA 1*4 + TC 0*2 + RD 1 = 149
  // (0x95), and the second is RA 1*128 + Z 0*16 + RCODE 3 = 131 (0x83).
  const Case cases[] = {
      {{}, std::string(12, '\0')},
      {{4660, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
       Bytes({0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
      {{0, 1, 2, 1, 0, 1, 1, 0, 3, 0, 0, 0, 0}, Bytes({0, 0, 0x95, 0x83, 0, 0, 0, 0, 0, 0, 0, 0})},
      {{-1, 0, 0, 0, 0, 0, 0, 0, 0, -2, 0, 0, 0},
       Bytes({0xFF, 0xFF, 0, 0, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0})},
      // No field is cut to its width: OPCODE 16 spills into the QR bit.
      {{0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Bytes({0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {{0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0}, Bytes({0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0})},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 4, 5}, Bytes({0, 1, 0, 0, 0, 2, 0, 3, 0, 4, 0, 5})},
  };
  for (const Case& c : cases) {
    H h;
    SetAll(h, c.fields);
    EXPECT_EQ(Hex(h.Raw()), Hex(c.raw));
  }
}

TEST(MessageHeaderTest, ComposingOutOfRangeFlagsFailsAndChangesNothing) {
  struct Case {
    H::Field field;
    std::int16_t value;
    int error;
  };
  // The two errors separate a flag byte outside 0 to 255 from a shifted field that no longer fits
  // 16 signed bits. QR 2 gives 2*128 = 256, error 5; QR 256 gives 32768, error 6. Z 16 and Z 2048
  // split the same way with a factor of 16.
  const Case cases[] = {
      {H::kQR, 2, 5},   {H::kRD, -1, 5},   {H::kAA, -1, 5},    {H::kRCODE, 256, 5},
      {H::kQR, 256, 6}, {H::kQR, -257, 6}, {H::kRA, 256, 6},   {H::kOPCODE, 4096, 6},
      {H::kZ, 2048, 6}, {H::kZ, 16, 5},    {H::kTC, 16384, 6},
  };
  for (const Case& c : cases) {
    H h;
    h.ID(7);
    h.SetField(c.field, c.value);
    // Taken after the bad value is stored, so a refused Raw must leave even that value in place.
    const Fields before = FieldsOf(h);
    EXPECT_EQ(ErrorOf([&] { h.Raw(); }), c.error) << c.field << '=' << c.value;
    EXPECT_EQ(FieldsOf(h), before);
  }
}

TEST(MessageHeaderTest, DecodesAndRoundTrips) {
  const std::string raw =
      Bytes({0x12, 0x34, 0x95, 0x83, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01});
  H h;
  h.Raw(raw);
  EXPECT_EQ(FieldsOf(h), (Fields{4660, 1, 2, 1, 0, 1, 1, 0, 3, 1, 2, 0, 1}));
  EXPECT_EQ(Hex(h.Raw()), Hex(raw));

  H whole;  // a whole datagram: the header is decoded, the rest ignored
  whole.Raw(raw + Bytes({0xC0, 0x0C, 0xFF, 0xFF}));
  EXPECT_EQ(FieldsOf(whole), FieldsOf(h));

  // Identifiers of 32768 or more read as the signed value with the same bits, and write back the
  // same bytes.
  struct IdCase {
    int hi, lo;
    std::int16_t id;
  };
  // The signed value is the unsigned one minus 65536 from 32768 up: 0xA55A is 42330, which reads
  // as -23206.
  const IdCase ids[] = {
      {0x80, 0x00, -32768}, {0xFF, 0xFF, -1}, {0xA5, 0x5A, -23206}, {0x7F, 0xFF, 32767}};
  for (const IdCase& c : ids) {
    const std::string header = Bytes({c.hi, c.lo}) + raw.substr(2);
    H id;
    id.Raw(header);
    EXPECT_EQ(id.ID(), c.id) << Hex(header);
    EXPECT_EQ(Hex(id.Raw()), Hex(header));
  }

  // With each flag bit set, a field must read as its own maximum, 15 for four bits and 7 for the
  // three of Z, with nothing leaking in from its neighbours.
  H all_bits;
  all_bits.Raw(Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(FieldsOf(all_bits), (Fields{0, 1, 15, 1, 1, 1, 1, 7, 15, 0, 0, 0, 0}));
}

TEST(MessageHeaderTest, DecodingFailuresLeaveLaterFieldsUnchanged) {
  const Fields old{9, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9};
  struct Case {
    std::string raw;
    std::optional<int> error;
    Fields after;
  };
  // Fields are stored as decoding proceeds, so an error keeps what came before it. Unlike ID, a
  // count of 32768 or more does not turn negative but raises error 6.
  const Case cases[] = {
      // ANCOUNT 65535: ID, the flags and QDCOUNT already new.
      {Bytes({0, 5, 0x00, 0x00, 0, 2, 0xFF, 0xFF, 0, 0, 0, 0}),
       6,
       {5, 0, 0, 0, 0, 0, 0, 0, 0, 2, 9, 9, 9}},
      {Bytes({0, 5, 0, 0, 0, 2, 0, 3, 0, 4, 0x80, 0}), 6, {5, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 4, 9}},
      // Fewer than 3 bytes: only ID, from the bytes present.
      {"", 5, {0, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9}},
      {Bytes({0x07}), 5, {7, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9}},
      {Bytes({0x01, 0x02}), 5, {258, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9}},
      // Exactly 3 bytes: ID and the five fields of byte 3.
      {Bytes({0, 1, 0x00}), 5, {1, 0, 0, 0, 0, 0, 1, 1, 1, 9, 9, 9, 9}},
      // 4 to 11 bytes: missing counts read 0, a lone first byte its own value.
      {Bytes({0, 1, 0, 0, 7}), std::nullopt, {1, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}},
      {Bytes({0, 1, 0, 0}), std::nullopt, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {Bytes({0, 1, 0, 0, 0, 1, 0, 2, 0, 3, 0}),
       std::nullopt,
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    H h;
    SetAll(h, old);
    EXPECT_EQ(ErrorOf([&] { h.Raw(c.raw); }), c.error) << Hex(c.raw);
    EXPECT_EQ(FieldsOf(h), c.after) << Hex(c.raw);
  }
}

TEST(MessageHeaderTest, DispatchByNameInSlotOrder) {
  const auto& members = H::TypeInformation().members;
  const char* names[] = {"ID", "QR",    "OPCODE",  "AA",      "TC",      "RD",     "RA",
                         "Z",  "RCODE", "QDCOUNT", "ANCOUNT", "NSCOUNT", "ARCOUNT"};
  ASSERT_EQ(members.size(), 28u);
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(members[2 * i].name, names[i]);
    EXPECT_EQ(members[2 * i].kind, MemberKind::PropertyGet);
    EXPECT_EQ(members[2 * i + 1].name, names[i]);
    EXPECT_EQ(members[2 * i + 1].kind, MemberKind::PropertyPut);
  }
  // Raw breaks the pattern of the pairs above: its Put slot comes before its Get slot.
  EXPECT_EQ(members[26].name, "Raw");
  EXPECT_EQ(members[26].kind, MemberKind::PropertyPut);
  EXPECT_EQ(members[27].kind, MemberKind::PropertyGet);
  EXPECT_EQ(H::TypeInformation().interface_name, "_NS_MessageHeader");
  EXPECT_FALSE(H::TypeInformation().creatable);

  auto h = std::make_shared<H>();
  h->Put("qdcount", 12);
  EXPECT_EQ(h->Get("QDCOUNT"), Value(std::int16_t{12}));
  h->Put("Id", "4660");
  h->Put("rd", true);  // true converts to -1, which composing then refuses
  EXPECT_EQ(h->RD(), -1);
  EXPECT_EQ(ErrorOf([&] { h->Get("RAW"); }), 5);
  h->Put("RD", 1.4);
  EXPECT_EQ(Hex(h->Get("raw").ToText()), Hex(Bytes({0x12, 0x34, 1, 0, 0, 12, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(ErrorOf([&] { h->Get("Nope"); }), 438);
  EXPECT_EQ(ErrorOf([&] { h->Put("Nope", 1); }), 438);
  // Callers cannot write an ID above 32767 by name, although decoding accepts those bits as a
  // negative ID. The last check shows that neither refused write changed the ID.
  EXPECT_EQ(ErrorOf([&] { h->Put("ID", 40000); }), 6);
  EXPECT_EQ(ErrorOf([&] { h->Put("ID", "x"); }), 13);
  EXPECT_EQ(h->ID(), 4660);
}

}  // namespace
}  // namespace corvane
