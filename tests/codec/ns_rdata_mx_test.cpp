/*
 * Checks MX record data: a signed 16-bit preference in two big-endian bytes, followed by a domain
 * name. The tests compose from fields, write the preference from loosely typed values, and decode
 * bytes against a Reference message. The two directions are not symmetric, because a negative
 * preference can be composed but its bytes are refused on the way back.
 */
#include "corvane/codec/ns_rdata_mx.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Hex;

struct MxState {
  std::int16_t preference;
  std::string exchange;
  bool operator==(const MxState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const MxState& s) {
  return os << "{" << s.preference << ", " << s.exchange << "}";
}

MxState StateOf(const NS_RDATA_MX& m) { return {m.PREFERENCE(), m.EXCHANGE()}; }

TEST(RDataMxTest, Composes) {
  struct Case {
    MxState fields;
    std::string raw;
  };
  // The preference keeps its bit pattern, so -1 becomes FF FF and -32768 becomes 80 00. The empty
  // name adds its one zero byte.
  const Case cases[] = {
      {{0, ""}, Bytes({0, 0, 0})},
      {{10, "ab.c"}, Bytes({0, 10, 2, "ab", 1, "c", 0})},
      {{-1, "x"}, Bytes({0xFF, 0xFF, 1, "x", 0})},  // two's-complement pattern
      {{32767, ""}, Bytes({0x7F, 0xFF, 0})},
      {{-32768, ""}, Bytes({0x80, 0x00, 0})},
  };
  for (const Case& c : cases) {
    NS_RDATA_MX m;
    m.PREFERENCE(c.fields.preference);
    m.EXCHANGE(c.fields.exchange);
    EXPECT_EQ(Hex(m.Raw()), Hex(c.raw));
  }
}

TEST(RDataMxTest, PreferenceWrites) {
  struct Case {
    Value written;
    std::optional<int> error;
    std::int16_t after;
  };
  // Text is converted like a number, and an empty Value becomes 0 without an error. Values outside
  // the 16-bit range give error 6 and text that is no number gives 13; both leave the 5 stored
  // beforehand.
  const Case cases[] = {
      {Value(10), {}, 10},   {Value("20"), {}, 20}, {Value(2.5), {}, 2},  // ties to even
      {Value(-7), {}, -7},   {Value(32768), 6, 5},  {Value("-40000"), 6, 5},
      {Value("ten"), 13, 5}, {Value(), {}, 0},
  };
  for (const Case& c : cases) {
    NS_RDATA_MX m;
    m.PREFERENCE(5);
    EXPECT_EQ(ErrorOf([&] { m.PREFERENCE(c.written); }), c.error);
    EXPECT_EQ(m.PREFERENCE(), c.after);
  }
}

TEST(RDataMxTest, Decodes) {
  // "mail" has its length byte at offset 12 and "z" at 17, which is 0x11. So 1, "x", C0 11 decodes
  // to "x.z".
  const std::string ref = test::ReferenceWithAt12(Bytes({4, "mail", 1, "z", 0}));
  struct Case {
    std::string raw;
    MxState expected;
  };
  const Case cases[] = {
      {Bytes({0, 10, 2, "ab", 1, "c", 0}), {10, "ab.c"}},
      {Bytes({0, 20, 0xC0, 0x0C}), {20, "mail.z"}},
      {Bytes({0x7F, 0xFF, 1, "x", 0xC0, 0x11, 0xAB}), {32767, "x.z"}},
      {Bytes({0, 0, 0}), {0, ""}},
  };
  for (const Case& c : cases) {
    NS_RDATA_MX m;
    m.Reference(ref);
    m.Raw(c.raw);
    EXPECT_EQ(StateOf(m), c.expected) << Hex(c.raw);
  }
}

TEST(RDataMxTest, DecodingFailuresKeepTheStateOfTheFailingStep) {
  const std::string ref = test::ReferenceWithAt12(Bytes({1, "c", 0}));
  const MxState old{5, "old.x"};
  struct Case {
    std::string reference;
    std::string raw;
    int error;
    MxState after;
  };
  // The preference is stored before the name is decoded, so a bad name still leaves the new
  // number. A lone byte counts as its own value: 7 gives 7, not 7 times 256, and no bytes at all
  // give 0.
  const Case cases[] = {
      {"", Bytes({0, 10, 1, "x", 0}), 1, old},
      // A wire preference with its top bit set does not fit the signed field: nothing stored.
      {ref, Bytes({0x80, 0x00, 1, "x", 0}), 6, old},
      {ref, Bytes({0xFF, 0xFF, 0}), 6, old},
      // Short record data: the preference from the bytes present, then no name to decode.
      {ref, Bytes({0, 10}), 5, {10, "old.x"}},
      {ref, Bytes({7}), 5, {7, "old.x"}},
      {ref, "", 5, {0, "old.x"}},
      {ref, Bytes({0, 1, 3, "ab"}), 5, {1, "old.x"}},
  };
  for (const Case& c : cases) {
    NS_RDATA_MX m;
    m.PREFERENCE(old.preference);
    m.EXCHANGE(old.exchange);
    m.Reference(c.reference);
    EXPECT_EQ(ErrorOf([&] { m.Raw(c.raw); }), c.error) << Hex(c.raw);
    EXPECT_EQ(StateOf(m), c.after) << Hex(c.raw);
  }
  // A negative preference composes, but its bytes cannot be decoded back.
  NS_RDATA_MX m;
  m.PREFERENCE(-1);
  m.Reference(ref);
  // The inner Raw composes FF FF 00, and the outer one reads that as 65535, above the largest
  // signed value 32767.
  EXPECT_EQ(ErrorOf([&] { m.Raw(m.Raw()); }), 6);
}

}  // namespace
}  // namespace corvane
