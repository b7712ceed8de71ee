/*
 * Checks SOA record data: two domain names followed by five 32-bit numbers. SetState and StateOf
 * move all seven fields at once, so each table row describes a whole object before or after a
 * step. Composing writes the names uncompressed; decoding resolves them against the Reference
 * message and then takes the numbers from where the second name ends. Names must be complete,
 * whereas numbers missing at the end are read as 0.
 */
#include "corvane/codec/ns_rdata_soa.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Hex;

// The order of numbers is both the wire order and the index order that StateOf and SetState rely
// on; changing it in one place would silently swap fields.
struct SoaState {
  std::string mname;
  std::string rname;
  std::array<std::int32_t, 5> numbers;  // SERIAL, REFRESH, RETRY, EXPIRE, MINIMUM
  bool operator==(const SoaState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SoaState& s) {
  os << "{" << s.mname << ", " << s.rname;
  for (std::int32_t n : s.numbers) os << ", " << n;
  return os << "}";
}

SoaState StateOf(const NS_RDATA_SOA& s) {
  return {s.MNAME(), s.RNAME(), {s.SERIAL(), s.REFRESH(), s.RETRY(), s.EXPIRE(), s.MINIMUM()}};
}

void SetState(NS_RDATA_SOA& s, const SoaState& state) {
  s.MNAME(state.mname);
  s.RNAME(state.rname);
  s.SERIAL(state.numbers[0]);
  s.REFRESH(state.numbers[1]);
  s.RETRY(state.numbers[2]);
  s.EXPIRE(state.numbers[3]);
  s.MINIMUM(state.numbers[4]);
}

TEST(RDataSoaTest, Composes) {
  struct Case {
    SoaState fields;
    std::string raw;
  };
  // Two empty names take one byte each and the five numbers four bytes each, hence 22 zero bytes
  // for a blank object. 16909060 is 0x01020304, which makes the big-endian order visible, and -1
  // is written as FF FF FF FF.
  const Case cases[] = {
      {{"", "", {0, 0, 0, 0, 0}}, std::string(22, '\0')},
      {{"ns.z", "h.z", {16909060, 3600, 0, 0, 0}},
       Bytes({2, "ns", 1, "z", 0, 1, "h", 1, "z", 0, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x0E,
              0x10}) +
           std::string(12, '\0')},
      {{"", "", {2147483647, 2147483647, 2147483647, 2147483647, 2147483647}},
       Bytes({0,    0,    0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F,
              0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF})},
      {{"", "", {-1, 0, 0, 0, 1}},
       Bytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) + std::string(12, '\0') + Bytes({0, 0, 0, 1})},
  };
  for (const Case& c : cases) {
    NS_RDATA_SOA s;
    SetState(s, c.fields);
    EXPECT_EQ(Hex(s.Raw()), Hex(c.raw)) << c.fields;
  }
}

TEST(RDataSoaTest, NumberWrites) {
  auto s = std::make_shared<NS_RDATA_SOA>();
  for (const char* number : {"SERIAL", "REFRESH", "RETRY", "EXPIRE", "MINIMUM"}) {
    s->Put(number, 7);
    s->Put(number, "2147483647");
    EXPECT_EQ(s->Get(number), Value(std::int32_t{2147483647})) << number;
    s->Put(number, -2147483647 - 1);  // no range check beyond the 32-bit one
    // The value is one above the 32-bit maximum and is written as a double because an int cannot
    // hold it. Both refused writes must leave the minimum stored just before.
    EXPECT_EQ(ErrorOf([&] { s->Put(number, 2147483648.0); }), 6) << number;
    EXPECT_EQ(ErrorOf([&] { s->Put(number, "soon"); }), 13) << number;
    EXPECT_EQ(s->Get(number), Value(std::int32_t{-2147483647 - 1})) << number;
  }
}

TEST(RDataSoaTest, Decodes) {
  // "ns" starts at offset 12 and "z" at 15, so the pointer C0 0F completes "h" to "h.z".
  const std::string ref = test::ReferenceWithAt12(Bytes({2, "ns", 1, "z", 0}));
  // Big-endian 1, 3600, 1800, 604800 and 300; for example 0x0E10 is 14 * 256 + 16 = 3600.
  const std::string numbers = Bytes(
      {0, 0, 0, 1, 0, 0, 0x0E, 0x10, 0, 0, 0x07, 0x08, 0, 0x09, 0x3A, 0x80, 0, 0, 0x01, 0x2C});
  struct Case {
    std::string raw;
    SoaState expected;
  };
  const Case cases[] = {
      {Bytes({2, "ns", 1, "z", 0, 1, "h", 1, "z", 0}) + numbers,
       {"ns.z", "h.z", {1, 3600, 1800, 604800, 300}}},
      // A compressed MNAME: RNAME starts at the third byte, the numbers right after its zero byte.
      {Bytes({0xC0, 0x0C, 1, "h", 1, "z", 0}) + numbers,
       {"ns.z", "h.z", {1, 3600, 1800, 604800, 300}}},
      {Bytes({0xC0, 0x0C, 1, "h", 0xC0, 0x0F}) + numbers + Bytes({0xEE}),  // trailing byte
       {"ns.z", "h.z", {1, 3600, 1800, 604800, 300}}},
      {Bytes({0, 0}) + Bytes({0x7F, 0xFF, 0xFF, 0xFF}) + std::string(16, '\0'),
       {"", "", {2147483647, 0, 0, 0, 0}}},
      // Numbers of 2^31 or more keep their bits as signed values (a real serial of 3005124829).
      {Bytes({0,    0,    0xB3, 0x1E, 0x90, 0xDD, 0x80, 0,    0, 0, 0xFF,
              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0, 0, 1}),
       {"", "", {-1289842467, -2147483647 - 1, -1, -2, -2147483647}}},
      {Bytes({0, 0, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF}), {"", "", {5, 16777215, 0, 0, 0}}},
      // Record data that ends early: the bytes present combine, missing numbers are 0.
      {Bytes({0, 0, 0, 0, 0, 5, 0x01, 0x02}), {"", "", {5, 258, 0, 0, 0}}},
      {Bytes({0, 0, 0, 0, 0, 5, 0x01}), {"", "", {5, 1, 0, 0, 0}}},
      {Bytes({0, 0}), {"", "", {0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    NS_RDATA_SOA s;
    // The nines show that numbers absent from the bytes are set to 0 rather than left alone. A
    // partly present number is built only from its own bytes: 01 02 gives 258, not 0x01020000.
    SetState(s, {"old.m", "old.r", {9, 9, 9, 9, 9}});
    s.Reference(ref);
    s.Raw(c.raw);
    EXPECT_EQ(StateOf(s), c.expected) << Hex(c.raw);
  }
  // A composed SOA decodes back to itself.
  for (const SoaState& fields : {SoaState{"ns.z", "h.z", {2147483647, 0, 1, 2, 3}},
                                 SoaState{"", "", {-1, -2147483647 - 1, -1289842467, -2, 1}}}) {
    NS_RDATA_SOA a, b;
    SetState(a, fields);
    // Composed names hold no pointers, yet decoding requires a reference all the same.
    b.Reference(ref);
    b.Raw(a.Raw());
    EXPECT_EQ(StateOf(b), StateOf(a));
  }
}

TEST(RDataSoaTest, DecodingFailuresKeepTheStateOfTheFailingStep) {
  const std::string ref = test::ReferenceWithAt12(Bytes({1, "z", 0}));
  const SoaState old{"old.m", "old.r", {9, 9, 9, 9, 9}};
  struct Case {
    std::string reference;
    std::string raw;
    int error;
    SoaState after;
  };
  // MNAME is stored once it decodes, before RNAME is tried, so a missing or unresolvable RNAME
  // leaves "m" next to the old RNAME and numbers. If MNAME itself runs out, nothing changes. The
  // first row is complete record data and fails only for want of a reference.
  const Case cases[] = {
      {"", Bytes({0, 0}) + std::string(20, '\0'), 1, old},
      {ref, "", 5, old},
      {ref, Bytes({1, "m"}), 5, old},
      {ref, Bytes({1, "m", 0}), 5, {"m", "old.r", old.numbers}},  // RNAME missing
      {ref, Bytes({1, "m", 0, 0xC0, 0x7F}), 5, {"m", "old.r", old.numbers}},
  };
  for (const Case& c : cases) {
    NS_RDATA_SOA s;
    SetState(s, old);
    s.Reference(c.reference);
    EXPECT_EQ(ErrorOf([&] { s.Raw(c.raw); }), c.error) << Hex(c.raw);
    EXPECT_EQ(StateOf(s), c.after) << Hex(c.raw);
  }
}

}  // namespace
}  // namespace corvane
