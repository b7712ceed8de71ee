#include "corvane/codec/ns_rdata_a.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::DescriptionOf;
using test::ErrorOf;
using test::Hex;

constexpr const char* kBadFormat = "Address must be in x.x.x.x format.";

TEST(RDataATest, NewObjectIsTheUnspecifiedAddress) {
  NS_RDATA_A a;
  EXPECT_EQ(a.ADDRESS(), "0.0.0.0");
  EXPECT_EQ(Hex(a.Raw()), Hex(Bytes({0, 0, 0, 0})));
}

// Each write starts from a known address, so a failure shows what it left behind.
TEST(RDataATest, AddressWritesAndTheRawTheyCompose) {
  struct Case {
    Value written;
    std::optional<int> error;      // of the write
    std::string stored;            // ADDRESS afterwards
    std::optional<int> raw_error;  // of reading Raw afterwards
    std::string raw;
  };
  const Case cases[] = {
      {"192.168.1.10", {}, "192.168.1.10", {}, Bytes({0xC0, 0xA8, 0x01, 0x0A})},
      {"007.0.0.1", {}, "007.0.0.1", {}, Bytes({7, 0, 0, 1})},  // kept as written
      {"1e2.0.0.1", {}, "1e2.0.0.1", {}, Bytes({100, 0, 0, 1})},
      {" 1.2.3.4", {}, " 1.2.3.4", {}, Bytes({1, 2, 3, 4})},
      // Accepted when written; the byte range is only checked when Raw is composed.
      {"300.1.1.1", {}, "300.1.1.1", 5, ""},
      {"-1.0.0.0", {}, "-1.0.0.0", 5, ""},
      {"1.2.3.256", {}, "1.2.3.256", 5, ""},
      // Not four parts.
      {"1.2.3", 1, "0.0.0.0", {}, Bytes({0, 0, 0, 0})},
      {"1.2.3.4.5", 1, "0.0.0.0", {}, Bytes({0, 0, 0, 0})},
      {"", 1, "0.0.0.0", {}, Bytes({0, 0, 0, 0})},
      {Value(), 1, "0.0.0.0", {}, Bytes({0, 0, 0, 0})},
      {Value(5), 1, "0.0.0.0", {}, Bytes({0, 0, 0, 0})},
      // Numeric but not whole (a part cannot hold a dot, but an exponent makes a fraction).
      {"1e-1.2.3.4", 1, "0.0.0.0", {}, Bytes({0, 0, 0, 0})},
      {"1.2.3.5e-1", 1, "0.0.0.0", {}, Bytes({0, 0, 0, 0})},
      // A part the conversion refuses: its own error, and the rejected text stays stored, so
      // composing Raw fails the same way.
      {"1.2.3.x", 13, "1.2.3.x", 13, ""},
      {"1.2.3.", 13, "1.2.3.", 13, ""},
      {"1.2.3.40000", 6, "1.2.3.40000", 6, ""},
      // Checking stops at the first failing part.
      {"x.1e-1.0.0", 13, "x.1e-1.0.0", 13, ""},
      {"1e-1.x.0.0", 1, "0.0.0.0", {}, Bytes({0, 0, 0, 0})},
      {"1.40000.x.0", 6, "1.40000.x.0", 6, ""},
  };
  for (const Case& c : cases) {
    const std::string label = c.written.IsText() ? c.written.ToText() : "(not text)";
    NS_RDATA_A a;
    a.ADDRESS("9.9.9.9");
    EXPECT_EQ(ErrorOf([&] { a.ADDRESS(c.written); }), c.error) << label;
    EXPECT_EQ(a.ADDRESS(), c.stored) << label;
    if (c.raw_error) {
      EXPECT_EQ(ErrorOf([&] { a.Raw(); }), c.raw_error) << label;
      EXPECT_EQ(a.ADDRESS(), c.stored) << label;  // reading changes nothing
    } else {
      EXPECT_EQ(Hex(a.Raw()), Hex(c.raw)) << label;
    }
  }
}

TEST(RDataATest, FormatErrorIsTheLibrarysOwn) {
  NS_RDATA_A a;
  try {
    a.ADDRESS("1.2.3");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.description(), kBadFormat);
    EXPECT_EQ(e.source(), "Corvane");
  }
  EXPECT_EQ(DescriptionOf([&] { a.ADDRESS("1e-1.0.0.0"); }), kBadFormat);
}

TEST(RDataATest, DecodesTheFirstFourBytesWithoutAReference) {
  struct Case {
    std::string raw;
    std::optional<int> error;
    std::string address;
  };
  const Case cases[] = {
      {Bytes({10, 0, 0, 1}), {}, "10.0.0.1"},
      {Bytes({10, 0, 0, 1, 0xC0, 0x0C}), {}, "10.0.0.1"},  // the rest of the record's input
      {Bytes({255, 255, 255, 255}), {}, "255.255.255.255"},
      {Bytes({0, 0, 0, 0}), {}, "0.0.0.0"},
      {Bytes({10, 0, 1}), 5, "9.9.9.9"},  // short record data: nothing stored
      {"", 5, "9.9.9.9"},
  };
  for (const Case& c : cases) {
    NS_RDATA_A a;
    a.ADDRESS("9.9.9.9");
    EXPECT_EQ(ErrorOf([&] { a.Raw(c.raw); }), c.error) << Hex(c.raw);
    EXPECT_EQ(a.ADDRESS(), c.address) << Hex(c.raw);
  }
  // A reference is stored but plays no part.
  NS_RDATA_A a;
  a.Reference(Bytes({1, 2, 3}));
  a.Raw(Bytes({192, 0, 2, 1}));
  EXPECT_EQ(a.ADDRESS(), "192.0.2.1");
}

// Every byte value in every place reads as its decimal number, without leading zeros.
TEST(RDataATest, EveryByteReadsAsItsDecimalNumberInEveryPlace) {
  for (int v = 0; v < 256; ++v) {
    const int parts[4] = {v, 255 - v, v % 10, (v * 7) % 256};
    std::string raw, expected;
    for (int i = 0; i < 4; ++i) {
      raw += static_cast<char>(parts[i]);
      expected += (i ? "." : "") + std::to_string(parts[i]);
    }
    NS_RDATA_A a;
    a.Raw(raw);
    EXPECT_EQ(a.ADDRESS(), expected) << Hex(raw);
  }
}

}  // namespace
}  // namespace corvane
