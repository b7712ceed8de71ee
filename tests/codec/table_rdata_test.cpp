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
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/record_layout.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/table_rdata.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::Hex;

// "ab.c" at offset 12, for compressed names.
const std::string kRef = test::ReferenceWithAt12(Bytes({2, "ab", 1, "c", 0}));
// The same name written out whole. The cases append it to the expected Raw wherever the input
// reached the name through a pointer, because a composed Raw holds no pointers: C0 0C in the input
// comes back as 02 61 62 01 63 00.
const std::string kAbc = Bytes({2, "ab", 1, "c", 0});

// Decodes record data as class C against kRef. Reference must be set before Raw, since names are
// resolved while Raw is being written and a record with a name fails without one. The result is
// typed as the common base, so each instantiation fits the one function type in TypeCase. When Raw
// throws, the object is lost with it, so tests that inspect an object after a failure build it
// themselves.
template <class C>
std::shared_ptr<rdata::TableRecordData> Decoded(const std::string& rdata) {
  auto data = std::make_shared<C>();
  data->Reference(Value(kRef));
  data->Raw(Value(rdata));
  return data;
}

// One decode with its two results, the text and the recomposed Raw. The name shows up in the trace
// of a failure, so two cases of one type carry different names.
struct TypeCase {
  const char* name;
  // Holds an instance of Decoded. It is called inside the test's ErrorOf, so a decoding error is
  // reported as an error number against the case instead of ending the test with an exception.
  std::function<std::shared_ptr<rdata::TableRecordData>(const std::string&)> decode;
  std::string rdata;
  std::string text;  // as dig prints it
  std::string raw;   // empty: the same as rdata
};

// Runs each case both ways: wire bytes to fields to text, and fields back to wire bytes. Checking
// the text alone would miss a field that prints correctly but is composed wrongly.
TEST(TableRecordData, EachTypeDecodesToDigsTextAndComposesItsRaw) {
  // Five bytes, so base64 ends in a padded group: 01 02 03 gives AQID, and the two bytes left, FE
  // FF, give /v8= with one padding sign.
  const std::string key = Bytes({0x01, 0x02, 0x03, 0xFE, 0xFF});  // base64 AQID/v8=
  // Bitmaps count from the top bit of the first byte. In NSEC, 0x62 is 0110 0010, so bits 1, 2 and
  // 6 are set. In NSEC3 the sixth bitmap byte is 0x02, which is 5 * 8 + 6 = 46, RRSIG. In WKS the
  // fourth byte 0x40 is 3 * 8 + 1 = 25 and the eleventh byte 0x80 is 10 * 8 + 0 = 80. The hash
  // 0xFF in base32hex is 11111 and 111 padded to 11100, so 31 and 28, which read VS.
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
      // A fingerprint type whose length is not checked (2, SHA-256, has 32 bytes).
      {"SSHFP", Decoded<NS_RDATA_SSHFP>, Bytes({4, 9, 0x8a, 0x0d}), "4 9 8A0D", ""},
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
    // Declared outside the lambda so that the object outlives the ErrorOf call. The ASSERT below
    // must come before the first use, as the pointer is still null when decoding fails.
    std::shared_ptr<rdata::TableRecordData> data;
    ASSERT_EQ(test::ErrorOf([&] { data = c.decode(c.rdata); }), std::nullopt);
    // A full count shows that decoding reached the last field of the row. After a fault the count
    // stays lower, as the tests on broken data check.
    EXPECT_EQ(data->FieldCount(), data->Layout().fields.size());
    EXPECT_EQ(data->Text(), c.text);
    // An empty raw stands for the input itself, which also suits the cases whose record data is
    // empty: both sides are then empty. Hex keeps a mismatch readable when the bytes are not
    // printable.
    EXPECT_EQ(Hex(data->Raw()), Hex(c.raw.empty() ? c.rdata : c.raw));
  }
}

// Compares the ways to read one field: as a Value by name, as text, as a number, as raw bytes, or
// appended to a string the caller owns. They differ on purpose, above all for names.
TEST(TableRecordData, FieldsHaveTheirNaturalValues) {
  // PRIORITY is FF FF to show that 16-bit numbers are unsigned: it must read as 65535, not as -1.
  const auto srv = Decoded<NS_RDATA_SRV>(Bytes({0xFF, 0xFF, 0, 60, 0x13, 0xC4, 0xC0, 12}));
  EXPECT_EQ(srv->Field("PRIORITY"), Value(65535));
  // Field names are matched without regard to case.
  EXPECT_EQ(srv->Field("weight"), Value(60));
  EXPECT_EQ(srv->Field("PORT"), Value(5060));
  EXPECT_EQ(srv->Field("TARGET"), Value("ab.c"));
  // A name the row does not have gives an empty Value, not an error, so a caller who misspells a
  // field gets no exception to notice it by.
  EXPECT_TRUE(srv->Field("NOSUCH").IsEmpty());
  // The text form of a name ends with the final dot, while the Value of the same field, checked
  // above, is ab.c without it.
  EXPECT_EQ(srv->FieldText(3), "ab.c.");

  // The same without a value made: numbers, the bytes as they stand, names appended.
  EXPECT_EQ(srv->Number(0), 65535u);
  // Field 3 is a name, and asking it for a number gives 0. A caller cannot tell that from a
  // numeric field holding 0, so the field kind has to be known beforehand.
  EXPECT_EQ(srv->Number(3), 0u);
  EXPECT_EQ(srv->FieldBytes(2), Bytes({0x13, 0xC4}));
  // For a name, the bytes are those of the record data itself: the two pointer bytes, not
  // followed. AppendName is the way to the resolved name.
  EXPECT_EQ(srv->FieldBytes(3), Bytes({0xC0, 12}));
  // Starts with text in it to show that AppendName adds to the string and does not replace it. The
  // name is added without a final dot.
  std::string name = "x:";
  srv->AppendName(3, name);
  srv->AppendName(2, name);  // no name there: nothing appended
  EXPECT_EQ(name, "x:ab.c");
  const auto caa = Decoded<NS_RDATA_CAA>(Bytes({128, 5, "issue", "ca"}));
  // The length byte 5 in front of a counted string is not part of its bytes. The value after it
  // runs to the end of the record data and has no length byte.
  EXPECT_EQ(caa->FieldBytes(1), "issue");
  EXPECT_EQ(caa->FieldBytes(2), "ca");
  std::string text;
  // The appended text form puts the value in quotes, where FieldBytes gives the bare ca.
  caa->AppendFieldText(2, text);
  EXPECT_EQ(text, "\"ca\"");

  // Three strings: a, one of length 0, and one holding the bytes 00 and FF. The empty string must
  // keep its place in the list, and a zero byte must not end a string.
  const auto txt = Decoded<NS_RDATA_TXT>(Bytes({1, "a", 0, 2, 0, 0xFF}));
  const auto strings = std::dynamic_pointer_cast<Collection>(txt->Field("STRINGS").ToObject());
  // The cast gives null when the value is not a Collection, so this has to stop the test before
  // the loop dereferences it.
  ASSERT_TRUE(strings);
  std::vector<std::string> texts;
  for (const Value& v : *strings) texts.push_back(v.ToText());
  // The last string is built with an explicit length, because a literal starting with a zero byte
  // would otherwise become an empty string.
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "", std::string("\0\xFF", 2)}));

  // The owner name is the root, a single zero byte. Then come window 0, a bitmap length of 1 and
  // the bits 0x62. As a value the bitmap is a list of type numbers, not of mnemonics.
  const auto nsec = Decoded<NS_RDATA_NSEC>(Bytes({0, 0, 1, 0x62}));
  const auto types = std::dynamic_pointer_cast<Collection>(nsec->Field("TYPES").ToObject());
  ASSERT_TRUE(types);
  std::vector<std::int32_t> numbers;
  for (const Value& v : *types) numbers.push_back(v.ToInt32());
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 6}));

  // A TTL of FF FF FF FF and the times 1 and 2 mark the edges of the 32-bit fields. The signer is
  // the root name and the signature is the one byte AB.
  const auto rrsig = Decoded<NS_RDATA_RRSIG>(
      Bytes({0, 46, 13, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 2, 0, 7, 0, 0xAB}));
  EXPECT_EQ(rrsig->Field("TYPE_COVERED"), Value(46));
  // 4294967295 does not fit a signed 32-bit integer, so it is compared as a double, which holds it
  // exactly.
  EXPECT_EQ(rrsig->Field("ORIGINAL_TTL").ToDouble(), 4294967295.0);
  EXPECT_EQ(rrsig->Field("SIGNATURE_EXPIRATION"), Value(1));
  // The value of a base64 field is the decoded bytes. Base64 appears in the text form alone, where
  // AB becomes qw==.
  EXPECT_EQ(rrsig->Field("SIGNATURE"), Value(Bytes({0xAB})));
  // The two times are 1 and 2 seconds after the start of 1970 and print as fourteen digits, year
  // down to second, in UTC. The numeric fields above give the bare seconds.
  EXPECT_EQ(rrsig->Text(), "RRSIG 13 3 4294967295 19700101000001 19700101000002 7 . qw==");

  const auto wks = Decoded<NS_RDATA_WKS>(Bytes({10, 0, 0, 1, 17, 0x80}));
  EXPECT_EQ(wks->Field("ADDRESS"), Value("10.0.0.1"));
  EXPECT_EQ(wks->Field("PROTOCOL"), Value(17));
  // The port bitmap has no list form as a value, unlike the type bitmap of NSEC: a caller gets the
  // bytes and has to read the bits.
  EXPECT_EQ(wks->Field("BITMAP"), Value(Bytes({0x80})));
}

// Data that its row does not describe fails as the specified classes fail on short data, and
// keeps the fields decoded before the fault; the text falls back to the generic form.
TEST(TableRecordData, DataItsRowDoesNotDescribeFailsAndKeepsTheFieldsBefore) {
  struct Case {
    const char* name;
    // Makes an empty object and does not decode yet. The test needs the object after Raw has
    // thrown, to look at the fields that were kept.
    std::function<std::shared_ptr<rdata::TableRecordData>()> make;
    std::string rdata;
    // The number of fields read before the fault. The SRV without target has priority, weight and
    // port, so 3; the AAAA with two of its sixteen bytes has 0.
    std::size_t decoded;
  };
  // A class cannot be passed as a function argument, so a type_identity object carries it and
  // decltype gets it back. The inner lambda captures nothing, so it does not matter that the tag
  // is gone by the time it runs.
  const auto make = [](auto tag) {
    return [] { return std::make_shared<typename decltype(tag)::type>(); };
  };
  // Lengths are checked against what is left. The CAA tag claims 9 bytes and has 2, so only the
  // flags count. The SVCB parameter is key 3 with length 4 and one byte of value, so priority and
  // target count and the parameters do not. For NSEC, a bitmap length of 0 is a fault of its own,
  // even though no byte is missing.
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
    // This call must come first, because the count and the text checked below are the state that
    // the failed write leaves behind.
    EXPECT_EQ(test::ErrorOf([&] { data->Raw(Value(c.rdata)); }), errors::kInvalidArgument.number);
    EXPECT_EQ(data->FieldCount(), c.decoded);
    EXPECT_TRUE(data->Text().starts_with("\\# "));
  }
}

// Turns pairs of hex digits into bytes, so 8000 becomes 80 00. The bound i + 1 stops before an
// unpaired last digit, which is dropped, so a row with an odd number of digits would lose half a
// byte without an error. A pair that does not start with a hex digit makes stoi throw.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Builds the plain base class with the row found by mnemonic, so types can be tested without
// naming a class for them. EXPECT is used because ASSERT needs a function returning void. For the
// same reason a mnemonic without a row is given the generic layout: the failure is recorded and
// the null row is not dereferenced.
std::shared_ptr<rdata::TableRecordData> RowFor(std::string_view mnemonic) {
  const rdata::RecordLayout* row = rdata::LayoutOf(rdata::TypeOfMnemonic(mnemonic));
  EXPECT_NE(row, nullptr) << mnemonic;
  auto data = std::make_shared<rdata::TableRecordData>(row ? *row : rdata::GenericLayout());
  data->Reference(Value(kRef));
  return data;
}

struct HexCase {
  const char* type;
  // Has to be in upper case and without spaces: the test of flagged data compares this very string
  // with the digits of the generic text form.
  const char* rdata;  // hex
  const char* text;   // as named-checkzone of BIND 9.18 prints the same bytes; or the fault
};

// The other types dig knows, from wire data given in hex, each with the text BIND's own tools
// print for the same bytes (spaces in long hex and base64 aside): fields read by their row, a
// Raw that gives the bytes back, and no fault.
TEST(TableRecordData, EveryOtherTypeReadsAsDigReadsIt) {
  // LOC packs its sizes as a digit and a power of ten in centimetres: 12 is 1 * 10^2, so 1m, and
  // 99 is 90000000m. Positions are thousandths of a second of arc around 80000000 hex: 899B5D38
  // lies 161176888 above it, which is 44 degrees 46 minutes 16.888 seconds north. Altitude counts
  // centimetres from 100000 m below the reference, so 00989680 is 0.00m and 0098967F, one less, is
  // -0.01m.
  const HexCase cases[] = {
      {"A6", "8000", R"(128  .)"},
      // A LOC version other than 0 is written generically, whatever follows it.
      {"LOC", "80", R"(\# 1 80)"},
      {"SIG", "FF000D0300000E106B6C4C806B2C6080303900010203",
       R"(65280 13 3 3600 20270210113944 20261224000000 12345 . AQID)"},
      {"SSHFP", "0103", "1 3"},
      {"KEY", "C0000301", "49152 3 1"},
      // ALPN identifiers: a blank as \032, a comma and a backslash escaped twice.
      {"SVCB", "0001000001000A0361206205615C2C6222", R"(1 . alpn="a\032b,a\\\\\\,b\"")"},
      // Types of window 128 in a bitmap by their names.
      {"NSEC", "00800180", R"(. TA)"},
      {"NSEC", "00000160800140", R"(. A NS DLV)"},
      // A 32-bit time is the one within 2^31 seconds of now (until 2038, 4294967295 is before
      // 1970).
      {"RRSIG", "00010D0300000E10FFFFFFFF00000000303900010203",
       R"(A 13 3 3600 19691231235959 19700101000000 12345 . AQID)"},
      {"RP", "046D626F78000374787400", R"(mbox. txt.)"},
      {"AFSDB", "00010361667300", R"(1 afs.)"},
      {"X25", "0C333131303631373030393536", R"("311061700956")"},
      {"ISDN", "0F31353038363230323830303332313703303034", R"("150862028003217" "004")"},
      {"ISDN", "0F313530383632303238303033323137", R"("150862028003217")"},
      {"RT", "000A0572656C617900", R"(10 relay.)"},
      {"NSAP", "47000580005A0000000001E133FFFFFF00016200",
       R"(0x47000580005a0000000001e133ffffff00016200)"},
      {"NSAP-PTR", "04686F737400", R"(host.)"},
      {"SIG", "00010D0300000E106B6C4C806B2C6080303900010203",
       R"(A 13 3 3600 20270210113944 20261224000000 12345 . AQID)"},
      {"KEY", "0100030D0102030405", R"(256 3 13 AQIDBAU=)"},
      {"GPOS", "082D33322E36383832083131362E383635320431302E30", R"("-32.6882" "116.8652" "10.0")"},
      {"LOC", "00121316899B5D3880BB6F6F00989680",
       R"(44 46 16.888 N 3 24 43.759 E 0.00m 1m 10m 10000m)"},
      {"LOC", "00999999800000008000000000989680",
       R"(0 0 0.000 N 0 0 0.000 E 0.00m 90000000m 90000000m 90000000m)"},
      {"LOC", "01121316899B5D3880BB6F6F00989680", R"(\# 16 01121316899B5D3880BB6F6F00989680)"},
      {"LOC", "001213166CB02700800000000098967F",
       R"(90 0 0.000 S 0 0 0.000 E -0.01m 1m 10m 10000m)"},
      {"LOC", "001213168000000059604E000098967F",
       R"(0 0 0.000 N 180 0 0.000 W -0.01m 1m 10m 10000m)"},
      {"LOC", "00101316899B5D38800000640098967F",
       R"(44 46 16.888 N 0 0 0.100 E -0.01m 0.01m 10m 10000m)"},
      {"EID", "01020304", R"(01020304)"},
      {"NIMLOC", "32251A03", R"(32251A03)"},
      {"ATMA", "00AABBCCDD", R"(aabbccdd)"},
      {"ATMA", "01333538", R"(+358)"},
      {"ATMA", "02333538", R"(\# 4 02333538)"},
      {"KX", "000A026B7800", R"(10 kx.)"},
      {"CERT", "0003000003AA", R"(PGP 0 DSA qg==)"},
      {"CERT", "FDE80001FE010203", R"(65000 1 PRIVATEOID AQID)"},
      {"CERT", "00FE00000CAA", R"(OID 0 ECCGOST qg==)"},
      {"A6", "0020010DB8000000000000000000000001", R"(0 2001:db8::1)"},
      {"A6", "40000000000000000100", R"(64 ::1 .)"},
      {"A6", "4000000000000000010361626300", R"(64 ::1 abc.)"},
      {"DNAME", "0674617267657400", R"(target.)"},
      {"SINK", "01000001020304", R"(1 0 0 AQIDBA==)"},
      {"APL", "00011803C00002", R"(1:192.0.2.0/24)"},
      {"APL", "00011883C000020002200420010DB8", R"(!1:192.0.2.0/24 2:2001:db8::/32)"},
      {"APL", "00030801AA00011803C00002", R"(\# 12 00030801AA00011803C00002)"},
      {"APL", "", R"()"},
      {"IPSECKEY", "0A0102C0000226010203", R"(10 1 2 192.0.2.38 AQID)"},
      {"IPSECKEY", "0A0002AABB", R"(10 0 2 . qrs=)"},
      {"IPSECKEY", "0A020220010DB800008002000000000000200001AABB",
       R"(10 2 2 2001:db8:0:8002::2000 Aaq7)"},
      {"IPSECKEY", "0A030202677700AABB", R"(10 3 2 gw. qrs=)"},
      {"DHCID", "000201636FC0B8271C82825BB1AC5C41CF5351AA69B4FEBD94E8F17CDB95000DA48C40",
       R"(AAIBY2/AuCccgoJbsaxcQc9TUapptP69lOjxfNuVAA2kjEA=)"},
      {"SMIMEA", "0301010C72", R"(3 1 1 0C72)"},
      {"HIP", "02020002AABBCCDD", R"(2 AABB zN0=)"},
      {"HIP", "02020002AABBCCDD0372767300047276733200", R"(2 AABB zN0= rvs. rvs2.)"},
      {"NINFO", "056669727374067365636F6E64", R"("first" "second")"},
      {"TALINK", "047072657600046E65787400", R"(prev. next.)"},
      {"OPENPGPKEY", "010203040506", R"(AQIDBAUG)"},
      {"CSYNC", "000000420003000160", R"(66 3 A NS)"},
      {"CSYNC", "000000420003", R"(66 3)"},
      {"ZONEMD",
       "78BA0F3901017B2FA1D24C37E0B2D3F5E8A8C8A94BFC6F7D8D5E6F2A3B4C5D6E7F8091A2B3C4D5E6F708192A3B4"
       "C5D6E7F8091A2B3C4",
       R"(2025459513 1 1 7B2FA1D24C37E0B2D3F5E8A8C8A94BFC6F7D8D5E6F2A3B4C5D6E7F8091A2B3C4D5E6F708192A3B4C5D6E7F8091A2B3C4)"},
      {"SPF", "0B763D73706631202D616C6C", R"("v=spf1 -all")"},
      {"UINFO", "616263", R"(\# 3 616263)"},
      {"UID", "000003E8", R"(\# 4 000003E8)"},
      {"GID", "000003E8", R"(\# 4 000003E8)"},
      {"UNSPEC", "010203", R"(\# 3 010203)"},
      {"NID", "000A00144FFFFF20EE64", R"(10 14:4fff:ff20:ee64)"},
      {"L32", "000A0A010200", R"(10 10.1.2.0)"},
      {"L64", "000A20010DB811401000", R"(10 2001:db8:1140:1000)"},
      {"LP", "000A036C363400", R"(10 l64.)"},
      {"EUI48", "00005E00532A", R"(00-00-5e-00-53-2a)"},
      {"EUI64", "00005EEF1000002A", R"(00-00-5e-ef-10-00-00-2a)"},
      {"URI", "000A00016674703A2F2F667470", R"(10 1 "ftp://ftp")"},
      {"URI", "000A0001", R"(10 1 "")"},
      {"DOA", "00000000000000010209696D6167652F6769660102030405", R"(0 1 2 "image/gif" AQIDBAU=)"},
      {"DOA", "0012D687000000010200", R"(1234567 1 2 "" -)"},
      {"AMTRELAY", "0A01C0000226", R"(10 0 1 192.0.2.38)"},
      {"AMTRELAY", "0A80", R"(10 1 0 .)"},
      {"AMTRELAY", "0A0220010DB8000000000000000000000015", R"(10 0 2 2001:db8::15)"},
      {"AMTRELAY", "808303616D7400", R"(128 1 3 amt.)"},
      {"AMTRELAY", "0A04C0000226", R"(\# 6 0A04C0000226)"},
      {"RESINFO", "08716E616D656D696E", R"("qnamemin")"},
      {"WALLET", "0342544303616263", R"("BTC" "abc")"},
      {"DSYNC", "003B0114E800", R"(CDS NOTIFY 5352 .)"},
      {"DSYNC", "003B0214E802647300", R"(CDS 2 5352 ds.)"},
      {"HHIT", "010203", R"(AQID)"},
      {"BRID", "010203", R"(AQID)"},
      {"NSEC", "00000140", R"(. A)"},
      {"NSEC", "00800140", R"(. DLV)"},
      {"HTTPS", "00010000000002000100010003026832", R"(1 . mandatory=alpn alpn="h2")"},
      {"HTTPS", "0001000001000A07665C6F6F2C61720168", R"(1 . alpn="f\\\\oo\\,ar,h")"},
      {"A", "C0000201", R"(192.0.2.1)"},
      {"AAAA", "20010DB8000000000000000000000001", R"(2001:db8::1)"},
      {"SRV", "000A003C13C40373697000", R"(10 60 5060 sip.)"},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.rdata);
    const auto data = RowFor(c.type);
    const std::string rdata = FromHex(c.rdata);
    ASSERT_EQ(test::ErrorOf([&] { data->Raw(Value(rdata)); }), std::nullopt);
    // Checked apart from the text because some rows expect the generic form for data that breaks
    // no rule, such as a LOC of version 1. For those the text alone could not tell a fault from a
    // layout shown generically.
    EXPECT_EQ(data->Malformed(), "");
    EXPECT_EQ(data->Text(), c.text);
    // The input itself can be the expected Raw because the names in this table are written out
    // whole. A pointer would come back expanded and fail here.
    EXPECT_EQ(Hex(data->Raw()), Hex(rdata));
  }
}

// Data that breaks its type's rules, which BIND's tools refuse: never shown as values. The
// record is flagged with the rule, its text is the generic form, a caller's Raw write fails.
TEST(TableRecordData, DataThatBreaksItsTypesRulesIsFlaggedNotShown) {
  // Several rows sit one step past a limit. The LOC latitude 934FD901 is 324000001 above the
  // middle, a thousandth of a second beyond 90 degrees, while 6CB02700 in the table above is
  // exactly 90 south and is accepted. The first HTTPS row lists keys 1 and 3 as mandatory but
  // carries key 5. The TA row has digest type 2 with 4 bytes where SHA-256 has 32.
  const HexCase cases[] = {
      {"LOC", "00121316934FD901800000000098967F", "a LOC position out of range"},
      {"LOC", "00011316899B5D38800000640098967F", "a LOC size or precision out of range"},
      {"NXT", "046E657874006000000400",
       "an NXT bitmap past type 127, with bit 0 or a trailing zero byte"},
      {"NXT", "004000", "an NXT bitmap past type 127, with bit 0 or a trailing zero byte"},
      {"ATMA", "0133AA38", "an E.164 ATM address with a non-digit"},
      {"APL", "0001180300000002", "an APL address with a trailing zero byte"},
      {"IPSECKEY", "0A0402C0000226AA", "an IPSECKEY gateway of an unknown type"},
      {"AMTRELAY", "0A00AA", "data after the last field"},
      {"TA", "30390D022F0D7A1A", "a digest whose length does not fit its type"},
      {"DLV", "30390D022F0D7A1A", "a digest whose length does not fit its type"},
      {"NSEC", "0000024000", "a type bitmap window with a trailing zero byte"},
      {"NSEC", "0000014000010140", "type bitmap windows out of order or repeated"},
      {"NSEC", "00010140000140", "type bitmap windows out of order or repeated"},
      {"NSEC3", "010000000000000140", "a next hashed owner name of length 0"},
      {"HTTPS", "000100000000040001000300050002FFFE", "a mandatory key that is not present"},
      {"HTTPS", "0001000003000201BB00010003026832", "SvcParamKeys out of order or repeated"},
      {"HTTPS", "0001000003000101", "a port whose length is not 2"},
      {"HTTPS", "00010000040003C00002", "an ipv4hint whose length is not a multiple of 4"},
      {"HTTPS", "00010000010003056832", "an alpn identifier past the end of its value"},
      {"HTTPS", "0001000002000100", "a no-default-alpn with a value"},
      {"HTTPS", "0001000006000420010DB8", "an ipv6hint whose length is not a multiple of 16"},
      {"OPT", "000A0004ABCD", "an option running past the end"},
      {"OPT", "000A00", "an option cut short"},
      {"EUI48", "00005E00532A00", "data after the last field"},
      {"A6", "8100", "an A6 prefix length over 128"},
      {"A6", "7FA100", "A6 suffix bits inside the prefix"},
      {"CAA", "0002612D00", "a CAA tag that is empty or not letters and digits"},
      {"X25", "03313233", "an X.121 address that is not 4 digits or more"},
      {"SSHFP", "0101AA", "a fingerprint whose length does not fit its type"},
      {"KEY", "DC01AA67CAB73A30", "a key whose data does not fit its flags"},
      {"KEY", "01000301", "a key whose data does not fit its flags"},
      {"RKEY", "00010305AA", "flags where none are defined"},
      {"DNSKEY", "0100030D", "no data where base64 data belongs"},
      {"CERT", "0001000001", "no data where base64 data belongs"},
      {"ATMA", "61", "an empty ATM address"},
      {"CAA", "000062", "a CAA tag that is empty or not letters and digits"},
      {"NAPTR", "000A000A0153000361626300", "a NAPTR regexp that is no substitution expression"},
      {"NAPTR", "000A000A0153000521615C212100",
       "a NAPTR regexp that is no substitution expression"},
      {"SVCB", "00010000000002000000010003026832", "mandatory lists mandatory"},
      {"SVCB", "000100000100000003000201BB", "an empty alpn"},
      // Found by the codec fuzzer: the signer name, reached through a pointer, is read before
      // the empty signature breaks the rule, and a Raw of the fields read writes it out whole.
      {"SIG", "0028003D0000002600000006005D00000049800C", "no data where base64 data belongs"},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.rdata);
    const auto data = RowFor(c.type);
    const std::string rdata = FromHex(c.rdata);
    // The same error number as for data cut short, so a caller who has to know which rule was
    // broken must ask Malformed.
    EXPECT_EQ(test::ErrorOf([&] { data->Raw(Value(rdata)); }), errors::kInvalidArgument.number);
    EXPECT_EQ(data->Malformed(), c.text);
    // The generic form shows the whole input, including the bytes already read into fields, with
    // its length in bytes in front: the ATMA row 61 gives \# 1 61.
    EXPECT_EQ(data->Text(), "\\# " + std::to_string(rdata.size()) + " " + c.rdata);
    // Holds for trailing data too: an EUI48 with a seventh byte does not count as fully read,
    // although its six address bytes are there. A count below the size of the row is thus a sign
    // of a fault in these cases.
    EXPECT_LT(data->FieldCount(), data->Layout().fields.size());
  }
}

// A type whose layout is class IN's is generic data in another class, as dig reads it, but for
// the A record of CHAOS, a domain and an octal address; the specified decoding keeps its class.
TEST(TableRecordData, ATypeIsReadInTheClassItsLayoutBelongsTo) {
  // The domain rr4.ch followed by a 16-bit address. The bytes FF FF are 65535, which is 177777 in
  // octal.
  const std::string chaos_a = Bytes({3, "rr4", 2, "ch", 0, 0xFF, 0xFF});
  const std::string address = Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  const struct {
    std::uint16_t type, klass;
    std::string rdata;
    // The class chosen when decoding is told to cover all types. Without that option the same
    // CHAOS record gives another class, as the end of the test shows.
    const char* class_name;  // with every type decoded
    const char* text;
  } cases[] = {
      {1, 3, chaos_a, "NS_RDATA_CH_A", "rr4.ch. 177777"},
      {1, 4, Bytes({192, 0, 2, 1}), "NS_RDATA_GENERIC", R"(\# 4 C0000201)"},
      {1, 1, Bytes({192, 0, 2, 1}), "NS_RDATA_A", "192.0.2.1"},
      {28, 3, address, "NS_RDATA_GENERIC", R"(\# 16 20010DB8000000000000000000000001)"},
      {28, 255, address, "NS_RDATA_GENERIC", R"(\# 16 20010DB8000000000000000000000001)"},
      {33, 4, Bytes({0, 1, 0, 2, 0, 3, 0}), "NS_RDATA_GENERIC", R"(\# 7 00010002000300)"},
      // MX and NAPTR have theirs in every class.
      {15, 3, Bytes({0, 10, 0}), "NS_RDATA_MX", "10 ."},
      {35, 3, Bytes({0, 1, 0, 2, 0, 0, 0, 0}), "NS_RDATA_NAPTR", R"(1 2 "" "" "" .)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " in class " + std::to_string(c.klass));
    // A whole record: the root as owner name, type and class with the high byte first, a TTL of 60
    // and the length of the data. The high byte of that length is fixed at 0, so record data in
    // this table has to stay under 256 bytes.
    const auto wire = std::make_shared<const std::string>(
        Bytes({0, static_cast<int>(c.type >> 8), static_cast<int>(c.type & 0xFF),
               static_cast<int>(c.klass >> 8), static_cast<int>(c.klass & 0xFF), 0, 0, 0, 60, 0,
               static_cast<int>(c.rdata.size())}) +
        c.rdata);
    auto record = std::make_shared<NS_ResourceRecord>();
    // Decode reports failure through its result and not by throwing, so the result has to be
    // checked before RDATA is read.
    ASSERT_TRUE(record->Decode(wire, rdata::SharedBytes(wire), nullptr, {.all_types = true}).ok());
    EXPECT_EQ(record->RDATA().ToObject()->Type().class_name, c.class_name);
    EXPECT_EQ(RecordDataText(*record), c.text);
  }
  // The specified decoding reads any class's A record as an address, its text as dig's.
  const auto wire = std::make_shared<const std::string>(
      Bytes({0, 0, 1, 0, 3, 0, 0, 0, 60, 0, static_cast<int>(chaos_a.size())}) + chaos_a);
  auto record = std::make_shared<NS_ResourceRecord>();
  ASSERT_TRUE(record->Decode(wire, rdata::SharedBytes(wire)).ok());
  EXPECT_EQ(record->RDATA().ToObject()->Type().class_name, "NS_RDATA_A");
  // The text cannot come from the address of the NS_RDATA_A object: that class reads the first
  // four bytes, 3 and the letters rr4, which would be 3.114.114.52. It takes the record, which
  // knows its class is CHAOS, to choose the right reading.
  EXPECT_EQ(RecordDataText(*record), "rr4.ch. 177777");
}

// Uses one object throughout, so it also shows that a failed Raw leaves the object fit for another
// write.
TEST(TableRecordData, NamesFollowTheirReferenceAndFailAsNamesDo) {
  auto srv = std::make_shared<NS_RDATA_SRV>();
  // The target is the root, a single zero byte with no pointer in it, and still the write fails: a
  // reference is required for a name whether or not the name uses it.
  EXPECT_EQ(test::ErrorOf([&] {
              srv->Raw(Value(Bytes({0, 0, 0, 0, 0, 0, 0})));
            }),
            errors::kReferenceNotSet.number);
  srv->Reference(Value(kRef));
  srv->Raw(Value(Bytes({0, 0, 0, 0, 0, 0, 0xC0, 12})));
  // A new reference does not change names decoded against the old one.
  srv->Reference(Value(std::string(20, 'x')));
  // Offset 12 of the new reference holds x, so a name resolved again on reading could not give
  // ab.c. The name is fixed when Raw is written.
  EXPECT_EQ(srv->Field("TARGET"), Value("ab.c"));
  // A pointer to itself.
  srv->Reference(Value(Bytes({0xC0, 0})));
  EXPECT_EQ(test::ErrorOf([&] {
              srv->Raw(Value(Bytes({0, 0, 0, 0, 0, 0, 0xC0, 0})));
            }),
            errors::kPointerLoop.number);
}

// The member table of a class is derived from its row, so adding or reordering fields in a layout
// changes what callers see here, names and order alike.
TEST(TableRecordData, MembersAreExtensionRowsNamedAfterTheFields) {
  const TypeInfo& srv = NS_RDATA_SRV::TypeInformation();
  EXPECT_EQ(srv.class_name, "NS_RDATA_SRV");
  EXPECT_EQ(srv.class_id, identifiers::kNS_RDATA_SRV.class_id);
  std::vector<std::string> gets;
  for (const MemberInfo& m : srv.members) {
    // Checked for members of each kind, while the list below gathers property reads alone.
    EXPECT_TRUE(m.extension) << m.name;
    if (m.kind == MemberKind::PropertyGet) gets.emplace_back(m.name);
  }
  // The fields come first, in the order of the row, followed by the members that the record data
  // classes share.
  EXPECT_EQ(gets, (std::vector<std::string>{"PRIORITY", "WEIGHT", "PORT", "TARGET", "Text",
                                            "Malformed", "Raw", "Reference"}));
  // The declared type follows the field kind: a name is str, a list of counted strings is
  // list[bytes], and opaque data is bytes.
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
  // Takes one address through both implementations. An ASSERT in a lambda leaves the lambda alone,
  // so after a failure the loops below go on with the next address.
  auto compare = [](const std::array<std::uint16_t, 8>& groups) {
    std::string wire;
    for (std::uint16_t g : groups) {
      // High byte first, the network order in which both inet_ntop and the record data hold an
      // address.
      wire += static_cast<char>(g >> 8);
      wire += static_cast<char>(g & 0xFF);
    }
    char expected[INET6_ADDRSTRLEN];
    ASSERT_NE(::inet_ntop(AF_INET6, wire.data(), expected, sizeof expected), nullptr);
    const auto data = Decoded<NS_RDATA_AAAA>(wire);
    // The text and the Value of the field are compared separately, since a caller can reach the
    // address through either.
    EXPECT_EQ(data->FieldText(0), expected) << test::Hex(wire);
    EXPECT_EQ(data->Field(0).ToText(), expected) << test::Hex(wire);
  };
  const std::uint16_t parts[] = {0, 1, 0xFFFF};
  // Reads n as eight digits in base 3, the lowest first, each digit choosing a group. For n = 5
  // the digits are 2, 1 and then zeros, which is ffff:1:: as an address; n = 0 is the address ::.
  for (int n = 0; n < 6561; ++n) {  // 3 to the 8th
    std::array<std::uint16_t, 8> groups{};
    for (int i = 0, rest = n; i < 8; ++i, rest /= 3) groups[i] = parts[rest % 3];
    compare(groups);
  }
  // Groups of one to four digits show that leading zeros are dropped: the first row is
  // 2001:db8:abc:de:f::10. The row with FFFE differs from the IPv4-mapped form in one bit and must
  // stay in hex, ::fffe:c000:201.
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
  // Type 65280 has no mnemonic and gives an empty string, which a caller has to check for before
  // printing.
  for (const auto& n : names) EXPECT_EQ(rdata::TypeMnemonic(n.type), n.mnemonic) << n.type;
  // NULL has a mnemonic but no row, so a known name does not promise a layout: the result of
  // LayoutOf has to be checked for null.
  EXPECT_EQ(rdata::LayoutOf(10), nullptr);
  EXPECT_EQ(rdata::LayoutOf(33)->fields.size(), 4u);
  // Compares addresses, not contents: the class and the function must share one layout object, so
  // code may recognize the generic layout by its address.
  EXPECT_EQ(&NS_RDATA_GENERIC::Layout(), &rdata::GenericLayout());
}

TEST(RecordLayouts, TypeAndClassWordsReadAsDigReadsThem) {
  // The digits after TYPE are decimal and may have leading zeros, so TYPE029 is 29 and not octal.
  // 65536 is refused rather than wrapped to 0, a sign is refused, and so is a bare number without
  // the word.
  const struct {
    const char* word;
    bool read;
    std::uint16_t value;
  } types[] = {{"loc", true, 29},          {"NSAP-PTR", true, 23},
               {"TYPE029", true, 29},      {"TYPE0", true, 0},
               {"type65535", true, 65535}, {"TYPE65536", false, 0},
               {"TYPE", false, 0},         {"MAILA", true, 254},
               {"tsig", true, 250},        {"ANY", true, 255},
               {"TA", true, 32768},        {"RESERVED0", false, 0},
               {"TYPE-1", false, 0},       {"29", false, 0}};
  for (const auto& t : types) {
    // Starts at 7, a value no row expects. Had it started at 0, the TYPE0 row would pass even if
    // the parser returned true without storing a result.
    std::uint16_t type = 7;
    EXPECT_EQ(rdata::ParseTypeWord(t.word, type), t.read) << t.word;
    // The value is compared after a successful read alone. What a refused word leaves in the
    // variable is not laid down, so callers should test the result first.
    if (t.read) {
      EXPECT_EQ(type, t.value) << t.word;
    }
  }
  // Several words lead to one class: ch and CHAOS are both 3, HS and Hesiod both 4. ClassMnemonic
  // goes the other way and has to settle on one, CH for 3.
  const struct {
    const char* word;
    bool read;
    std::uint16_t value;
  } classes[] = {{"in", true, 1},     {"CHAOS", true, 3},     {"ch", true, 3},
                 {"Hesiod", true, 4}, {"HS", true, 4},        {"NONE", true, 254},
                 {"any", true, 255},  {"CLASS0002", true, 2}, {"CLASS65536", false, 0},
                 {"CS", false, 0}};
  for (const auto& c : classes) {
    std::uint16_t klass = 7;
    EXPECT_EQ(rdata::ParseClassWord(c.word, klass), c.read) << c.word;
    if (c.read) {
      EXPECT_EQ(klass, c.value) << c.word;
    }
  }
  // As dig writes them: class 2 has no mnemonic (CLASS2), class 0 is RESERVED0.
  EXPECT_EQ(rdata::ClassMnemonic(2), "");
  EXPECT_EQ(rdata::ClassMnemonic(3), "CH");
  EXPECT_EQ(rdata::ClassMnemonic(0), "RESERVED0");
  EXPECT_EQ(rdata::ClassMnemonic(254), "NONE");
  // The numbers run past 32767, so a type has to be kept unsigned: in a signed 16-bit variable
  // 32769 would turn negative.
  EXPECT_EQ(rdata::TypeMnemonic(32769), "DLV");
  EXPECT_EQ(rdata::TypeMnemonic(100), "UINFO");
}

}  // namespace
}  // namespace corvane
