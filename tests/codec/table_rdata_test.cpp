// Record data decoded through the rows of record_layout.h: one case per type and per field
// kind, from hand-built wire data, checked for its text (dig's), its Raw and its fields.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/record_layout.h"
#include "corvane/codec/table_rdata.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::Hex;

// "ab.c" at offset 12, for compressed names.
const std::string kRef = test::ReferenceWithAt12(Bytes({2, "ab", 1, "c", 0}));
const std::string kAbc = Bytes({2, "ab", 1, "c", 0});

template <class C>
std::shared_ptr<rdata::TableRecordData> Decoded(const std::string& rdata) {
  auto data = std::make_shared<C>();
  data->Reference(Value(kRef));
  data->Raw(Value(rdata));
  return data;
}

struct TypeCase {
  const char* name;
  std::function<std::shared_ptr<rdata::TableRecordData>(const std::string&)> decode;
  std::string rdata;
  std::string text;  // as dig prints it
  std::string raw;   // empty: the same as rdata
};

TEST(TableRecordData, EachTypeDecodesToDigsTextAndComposesItsRaw) {
  const std::string key = Bytes({0x01, 0x02, 0x03, 0xFE, 0xFF});  // base64 AQID/v8=
  const std::vector<TypeCase> cases = {
      {"AAAA", Decoded<NS_RDATA_AAAA>,
       Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "2001:db8::1", ""},
      {"SRV", Decoded<NS_RDATA_SRV>, Bytes({0, 10, 0, 60, 0x13, 0xC4, 0xC0, 12}),
       "10 60 5060 ab.c.", Bytes({0, 10, 0, 60, 0x13, 0xC4}) + kAbc},
      {"NAPTR", Decoded<NS_RDATA_NAPTR>, Bytes({0, 100, 0, 10, 1, "S", 7, "SIP+D2T", 0, 0}),
       R"(100 10 "S" "SIP+D2T" "" .)", ""},
      // Digest type 3 (GOST), whose length is not checked.
      {"DS", Decoded<NS_RDATA_DS>, Bytes({0x30, 0x39, 13, 3, 0x2f, 0x0d, 0xab}),
       "12345 13 3 2F0DAB", ""},
      {"CDS", Decoded<NS_RDATA_CDS>, Bytes({0x30, 0x39, 13, 3, 0x2f}), "12345 13 3 2F", ""},
      {"SSHFP", Decoded<NS_RDATA_SSHFP>, Bytes({4, 2, 0x8a, 0x0d}), "4 2 8A0D", ""},
      {"TLSA", Decoded<NS_RDATA_TLSA>, Bytes({3, 1, 1, 0x0c, 0x72}), "3 1 1 0C72", ""},
      {"DNSKEY", Decoded<NS_RDATA_DNSKEY>, Bytes({1, 1, 3, 13}) + key, "257 3 13 AQID/v8=", ""},
      {"CDNSKEY", Decoded<NS_RDATA_CDNSKEY>, Bytes({1, 0, 3, 8, 0xFF}), "256 3 8 /w==", ""},
      // 2026-12-24 00:00:00 is 1798070400 (0x6B2C6080); 2027-01-07 is 1799280000 (0x6B3ED580).
      {"RRSIG", Decoded<NS_RDATA_RRSIG>,
       Bytes({0,    6,    13,   3,    0,    0,    0x0e, 0x10, 0x6B, 0x3E,
              0xD5, 0x80, 0x6B, 0x2C, 0x60, 0x80, 0x30, 0x39, 0xC0, 12}) +
           key,
       "SOA 13 3 3600 20270107000000 20261224000000 12345 ab.c. AQID/v8=",
       Bytes({0, 6, 13, 3, 0, 0, 0x0e, 0x10, 0x6B, 0x3E, 0xD5, 0x80, 0x6B, 0x2C, 0x60, 0x80, 0x30,
              0x39}) +
           kAbc + key},
      // Window 0: A(1) NS(2) SOA(6); window 1: type 256+1 = 257 (CAA).
      {"NSEC", Decoded<NS_RDATA_NSEC>, kAbc + Bytes({0, 1, 0x62, 1, 1, 0x40}), "ab.c. A NS SOA CAA",
       ""},
      {"NSEC without types", Decoded<NS_RDATA_NSEC>, Bytes({0}), ".", ""},
      {"NSEC3", Decoded<NS_RDATA_NSEC3>,
       Bytes({1, 1, 0, 10, 2, 0xAB, 0xCD, 5, 0, 0, 0, 0, 0, 0, 6, 0x40, 0, 0, 0, 0, 0x02}),
       "1 1 10 ABCD 00000000 A RRSIG", ""},
      {"NSEC3 without salt", Decoded<NS_RDATA_NSEC3>, Bytes({1, 0, 0, 0, 0, 1, 0xFF}), "1 0 0 - VS",
       ""},
      {"NSEC3PARAM", Decoded<NS_RDATA_NSEC3PARAM>, Bytes({1, 0, 0, 0, 0}), "1 0 0 -", ""},
      {"SVCB", Decoded<NS_RDATA_SVCB>,
       Bytes({0, 1, 3, "svc", 0, 0, 1, 0, 3, 2, "h2", 0, 3, 0, 2, 0x20, 0xFB}),
       R"(1 svc. alpn="h2" port=8443)", ""},
      {"HTTPS", Decoded<NS_RDATA_HTTPS>,
       Bytes({0,    1,    0,    0,   1, 0, 6,  2,   "h3", 2, "h2", 0, 2, 0, 0,  0,
              4,    0,    8,    192, 0, 2, 80, 192, 0,    2, 81,   0, 6, 0, 16, 0x20,
              0x01, 0x0d, 0xb8, 0,   0, 0, 0,  0,   0,    0, 0,    0, 0, 0, 1}),
       R"(1 . alpn="h3,h2" no-default-alpn ipv4hint=192.0.2.80,192.0.2.81 ipv6hint=2001:db8::1)",
       ""},
      {"HTTPS with other keys", Decoded<NS_RDATA_HTTPS>,
       Bytes({0, 1, 0, 0, 0, 0, 2, 0, 5, 0, 5, 0, 2, 0xFF, 0xFE, 0xFD, 0xE8, 0, 2, "a\""}),
       R"(1 . mandatory=ech ech=//4= key65000="a\"")", ""},
      {"CAA", Decoded<NS_RDATA_CAA>, Bytes({0, 5, "issue", "ca.example.net"}),
       R"(0 issue "ca.example.net")", ""},
      {"TXT", Decoded<NS_RDATA_TXT>,
       Bytes({12, "first string", 10, "say \"hello", 6, "caf", 0xC3, 0xA9, 0xFF}),
       R"("first string" "say \"hello" "caf\195\169\255")", ""},
      {"TXT without strings", Decoded<NS_RDATA_TXT>, "", R"("")", ""},
      // Ports 25 and 80 of TCP.
      {"WKS", Decoded<NS_RDATA_WKS>,
       Bytes({192, 0, 2, 25, 6, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0x80}), "192.0.2.25 6 25 80", ""},
      {"OPT", Decoded<NS_RDATA_OPT>, Bytes({0, 10, 0, 2, 0xAB, 0xCD}), R"(\# 6 000A0002ABCD)", ""},
      {"GENERIC", Decoded<NS_RDATA_GENERIC>, Bytes({0xc0, 0xff, 0xee, 0}), R"(\# 4 C0FFEE00)", ""},
      {"GENERIC empty", Decoded<NS_RDATA_GENERIC>, "", R"(\# 0)", ""},
      // A length byte with only its second top bit set points as well, as names read.
      {"SRV target through a 0x40 pointer", Decoded<NS_RDATA_SRV>,
       Bytes({0, 0, 0, 0, 0, 0, 0x40, 12}), "0 0 0 ab.c.", Bytes({0, 0, 0, 0, 0, 0}) + kAbc},
      // Labels with bytes dig escapes.
      {"SRV escaped target", Decoded<NS_RDATA_SRV>, Bytes({0, 0, 0, 0, 0, 0, 3, "a.b", 2, " @", 0}),
       R"(0 0 0 a\.b.\032\@.)", ""},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<rdata::TableRecordData> data;
    ASSERT_EQ(test::ErrorOf([&] { data = c.decode(c.rdata); }), std::nullopt);
    EXPECT_EQ(data->FieldCount(), data->Layout().fields.size());
    EXPECT_EQ(data->Text(), c.text);
    EXPECT_EQ(Hex(data->Raw()), Hex(c.raw.empty() ? c.rdata : c.raw));
  }
}

TEST(TableRecordData, FieldsHaveTheirNaturalValues) {
  const auto srv = Decoded<NS_RDATA_SRV>(Bytes({0xFF, 0xFF, 0, 60, 0x13, 0xC4, 0xC0, 12}));
  EXPECT_EQ(srv->Field("PRIORITY"), Value(65535));
  EXPECT_EQ(srv->Field("weight"), Value(60));
  EXPECT_EQ(srv->Field("PORT"), Value(5060));
  EXPECT_EQ(srv->Field("TARGET"), Value("ab.c"));
  EXPECT_TRUE(srv->Field("NOSUCH").IsEmpty());
  EXPECT_EQ(srv->FieldText(3), "ab.c.");

  // The same without a value made: numbers, the bytes as they stand, names appended.
  EXPECT_EQ(srv->Number(0), 65535u);
  EXPECT_EQ(srv->Number(3), 0u);
  EXPECT_EQ(srv->FieldBytes(2), Bytes({0x13, 0xC4}));
  EXPECT_EQ(srv->FieldBytes(3), Bytes({0xC0, 12}));
  std::string name = "x:";
  srv->AppendName(3, name);
  srv->AppendName(2, name);  // no name there: nothing appended
  EXPECT_EQ(name, "x:ab.c");
  const auto caa = Decoded<NS_RDATA_CAA>(Bytes({128, 5, "issue", "ca"}));
  EXPECT_EQ(caa->FieldBytes(1), "issue");
  EXPECT_EQ(caa->FieldBytes(2), "ca");
  std::string text;
  caa->AppendFieldText(2, text);
  EXPECT_EQ(text, "\"ca\"");

  const auto txt = Decoded<NS_RDATA_TXT>(Bytes({1, "a", 0, 2, 0, 0xFF}));
  const auto strings = std::dynamic_pointer_cast<Collection>(txt->Field("STRINGS").ToObject());
  ASSERT_TRUE(strings);
  std::vector<std::string> texts;
  for (const Value& v : *strings) texts.push_back(v.ToText());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "", std::string("\0\xFF", 2)}));

  const auto nsec = Decoded<NS_RDATA_NSEC>(Bytes({0, 0, 1, 0x62}));
  const auto types = std::dynamic_pointer_cast<Collection>(nsec->Field("TYPES").ToObject());
  ASSERT_TRUE(types);
  std::vector<std::int32_t> numbers;
  for (const Value& v : *types) numbers.push_back(v.ToInt32());
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 6}));

  const auto rrsig = Decoded<NS_RDATA_RRSIG>(
      Bytes({0, 46, 13, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 2, 0, 7, 0, 0xAB}));
  EXPECT_EQ(rrsig->Field("TYPE_COVERED"), Value(46));
  EXPECT_EQ(rrsig->Field("ORIGINAL_TTL").ToDouble(), 4294967295.0);
  EXPECT_EQ(rrsig->Field("SIGNATURE_EXPIRATION"), Value(1));
  EXPECT_EQ(rrsig->Field("SIGNATURE"), Value(Bytes({0xAB})));
  EXPECT_EQ(rrsig->Text(), "RRSIG 13 3 4294967295 19700101000001 19700101000002 7 . qw==");

  const auto wks = Decoded<NS_RDATA_WKS>(Bytes({10, 0, 0, 1, 17, 0x80}));
  EXPECT_EQ(wks->Field("ADDRESS"), Value("10.0.0.1"));
  EXPECT_EQ(wks->Field("PROTOCOL"), Value(17));
  EXPECT_EQ(wks->Field("BITMAP"), Value(Bytes({0x80})));
}

// Data that its row does not describe fails as the specified classes fail on short data, and
// keeps the fields decoded before the fault; the text falls back to the generic form.
TEST(TableRecordData, DataItsRowDoesNotDescribeFailsAndKeepsTheFieldsBefore) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<rdata::TableRecordData>()> make;
    std::string rdata;
    std::size_t decoded;
  };
  const auto make = [](auto tag) {
    return [] { return std::make_shared<typename decltype(tag)::type>(); };
  };
  const std::vector<Case> cases = {
      {"AAAA short", make(std::type_identity<NS_RDATA_AAAA>()), Bytes({0x20, 1}), 0},
      {"SRV without target", make(std::type_identity<NS_RDATA_SRV>()), Bytes({0, 1, 0, 2, 0, 3}),
       3},
      {"SRV target whose pointer is cut short", make(std::type_identity<NS_RDATA_SRV>()),
       Bytes({0, 1, 0, 2, 0, 3, 0xC0}), 3},
      {"counted string past the end", make(std::type_identity<NS_RDATA_CAA>()), Bytes({0, 9, "is"}),
       1},
      {"TXT string past the end", make(std::type_identity<NS_RDATA_TXT>()), Bytes({3, "ab"}), 0},
      {"bitmap length 0", make(std::type_identity<NS_RDATA_NSEC>()), Bytes({0, 0, 0}), 1},
      {"bitmap past the end", make(std::type_identity<NS_RDATA_NSEC>()), Bytes({0, 0, 3, 1}), 1},
      {"parameter past the end", make(std::type_identity<NS_RDATA_SVCB>()),
       Bytes({0, 1, 0, 0, 3, 0, 4, 0}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<rdata::TableRecordData> data = c.make();
    data->Reference(Value(kRef));
    EXPECT_EQ(test::ErrorOf([&] { data->Raw(Value(c.rdata)); }), errors::kInvalidArgument.number);
    EXPECT_EQ(data->FieldCount(), c.decoded);
    EXPECT_TRUE(data->Text().starts_with("\\# "));
  }
}

TEST(TableRecordData, NamesFollowTheirReferenceAndFailAsNamesDo) {
  auto srv = std::make_shared<NS_RDATA_SRV>();
  EXPECT_EQ(test::ErrorOf([&] {
              srv->Raw(Value(Bytes({0, 0, 0, 0, 0, 0, 0})));
            }),
            errors::kReferenceNotSet.number);
  srv->Reference(Value(kRef));
  srv->Raw(Value(Bytes({0, 0, 0, 0, 0, 0, 0xC0, 12})));
  // A new reference does not change names decoded against the old one.
  srv->Reference(Value(std::string(20, 'x')));
  EXPECT_EQ(srv->Field("TARGET"), Value("ab.c"));
  // A pointer to itself.
  srv->Reference(Value(Bytes({0xC0, 0})));
  EXPECT_EQ(test::ErrorOf([&] {
              srv->Raw(Value(Bytes({0, 0, 0, 0, 0, 0, 0xC0, 0})));
            }),
            errors::kPointerLoop.number);
}

TEST(TableRecordData, MembersAreExtensionRowsNamedAfterTheFields) {
  const TypeInfo& srv = NS_RDATA_SRV::TypeInformation();
  EXPECT_EQ(srv.class_name, "NS_RDATA_SRV");
  EXPECT_EQ(srv.class_id, identifiers::kNS_RDATA_SRV.class_id);
  std::vector<std::string> gets;
  for (const MemberInfo& m : srv.members) {
    EXPECT_TRUE(m.extension) << m.name;
    if (m.kind == MemberKind::PropertyGet) gets.emplace_back(m.name);
  }
  EXPECT_EQ(gets, (std::vector<std::string>{"PRIORITY", "WEIGHT", "PORT", "TARGET", "Text",
                                            "Malformed", "Raw", "Reference"}));
  EXPECT_EQ(srv.FindAny("TARGET", MemberKind::PropertyGet)->type, "str");
  EXPECT_EQ(NS_RDATA_TXT::TypeInformation().FindAny("STRINGS", MemberKind::PropertyGet)->type,
            "list[bytes]");
  EXPECT_EQ(NS_RDATA_GENERIC::TypeInformation().FindAny("RDATA", MemberKind::PropertyGet)->type,
            "bytes");
  // Dispatch by name sees none of them.
  EXPECT_EQ(srv.Find("PORT", MemberKind::PropertyGet), nullptr);
  // Members by name reach the fields.
  const auto data = Decoded<NS_RDATA_SRV>(Bytes({0, 1, 0, 2, 0, 3, 0}));
  EXPECT_EQ(srv.FindAny("PORT", MemberKind::PropertyGet)->invoke(*data, {}), Value(3));
}

// An IPv6 address reads as the C library's inet_ntop writes it: the longest run of zero groups
// (the first of equal runs, two groups at least) as "::", and the IPv4-compatible and -mapped
// forms with a dotted tail. Every address made of the groups 0, 1 and ffff is compared, so every
// placement of zero runs is, beside a few with groups of each width.
TEST(TableRecordData, AnIPv6AddressReadsAsInetNtopWritesIt) {
  auto compare = [](const std::array<std::uint16_t, 8>& groups) {
    std::string wire;
    for (std::uint16_t g : groups) {
      wire += static_cast<char>(g >> 8);
      wire += static_cast<char>(g & 0xFF);
    }
    char expected[INET6_ADDRSTRLEN];
    ASSERT_NE(::inet_ntop(AF_INET6, wire.data(), expected, sizeof expected), nullptr);
    const auto data = Decoded<NS_RDATA_AAAA>(wire);
    EXPECT_EQ(data->FieldText(0), expected) << test::Hex(wire);
    EXPECT_EQ(data->Field(0).ToText(), expected) << test::Hex(wire);
  };
  const std::uint16_t parts[] = {0, 1, 0xFFFF};
  for (int n = 0; n < 6561; ++n) {  // 3 to the 8th
    std::array<std::uint16_t, 8> groups{};
    for (int i = 0, rest = n; i < 8; ++i, rest /= 3) groups[i] = parts[rest % 3];
    compare(groups);
  }
  const std::array<std::uint16_t, 8> widths[] = {
      {0x2001, 0x0db8, 0x0abc, 0x00de, 0x000f, 0, 0, 0x10},
      {0, 0, 0, 0, 0, 0xFFFF, 0xC000, 0x0201},  // ::ffff:192.0.2.1
      {0, 0, 0, 0, 0, 0, 0x0A00, 0x0001},       // ::10.0.0.1
      {0, 0, 0, 0, 0, 0xFFFE, 0xC000, 0x0201},
      {0xFE80, 0, 0, 0, 0x0202, 0xB3FF, 0xFE1E, 0x8329},
  };
  for (const auto& groups : widths) compare(groups);
}

TEST(RecordLayouts, RowsAreInTypeOrderWithTheirMnemonics) {
  const struct {
    std::uint16_t type;
    const char* mnemonic;
  } names[] = {{1, "A"},      {10, "NULL"},    {16, "TXT"},   {28, "AAAA"},       {33, "SRV"},
               {35, "NAPTR"}, {41, "OPT"},     {43, "DS"},    {44, "SSHFP"},      {46, "RRSIG"},
               {47, "NSEC"},  {48, "DNSKEY"},  {50, "NSEC3"}, {51, "NSEC3PARAM"}, {52, "TLSA"},
               {59, "CDS"},   {60, "CDNSKEY"}, {64, "SVCB"},  {65, "HTTPS"},      {257, "CAA"},
               {65280, ""}};
  for (const auto& n : names) EXPECT_EQ(rdata::TypeMnemonic(n.type), n.mnemonic) << n.type;
  EXPECT_EQ(rdata::LayoutOf(10), nullptr);
  EXPECT_EQ(rdata::LayoutOf(33)->fields.size(), 4u);
  EXPECT_EQ(&NS_RDATA_GENERIC::Layout(), &rdata::GenericLayout());
}

}  // namespace
}  // namespace corvane
