/*
 * Checks MINFO record data, which is two domain names in a row, in both directions. Composing
 * writes each name as plain labels, while decoding follows compression pointers into the message
 * given as Reference. The second name can only be found once the length of the first is known, so
 * much of the table data varies where the first name ends and which of the two fails.
 */
#include "corvane/codec/ns_rdata_minfo.h"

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

struct MinfoState {
  std::string rmailbx;
  std::string emailbx;
  bool operator==(const MinfoState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const MinfoState& s) {
  return os << "{" << s.rmailbx << ", " << s.emailbx << "}";
}

MinfoState StateOf(const NS_RDATA_MINFO& m) { return {m.RMAILBX(), m.EMAILBX()}; }

TEST(RDataMinfoTest, ComposesBothNamesUncompressed) {
  NS_RDATA_MINFO m;
  // An empty name is still written, as a single zero byte, so a new object composes to two bytes.
  EXPECT_EQ(Hex(m.Raw()), Hex(Bytes({0, 0})));
  m.RMAILBX("ab.c");
  m.EMAILBX("err.c");
  EXPECT_EQ(Hex(m.Raw()), Hex(Bytes({2, "ab", 1, "c", 0, 3, "err", 1, "c", 0})));
}

TEST(RDataMinfoTest, Decodes) {
  // The labels begin at offset 12 with "c", and "d" begins at 14. Pointer C0 0C therefore reads
  // "c.d" and C0 0E reads "d".
  const std::string ref = test::ReferenceWithAt12(Bytes({1, "c", 1, "d", 0}));
  struct Case {
    std::string raw;
    MinfoState expected;
  };
  const Case cases[] = {
      // The first name is measured as it stands, its pointer counted as two bytes.
      {Bytes({1, "a", 0xC0, 0x0C, 1, "b", 0}), {"a.c.d", "b"}},
      {Bytes({0xC0, 0x0C, 0xC0, 0x0C}), {"c.d", "c.d"}},
      {Bytes({1, "r", 0, 1, "e", 0xC0, 0x0E, 0xFF, 0xFF}), {"r", "e.d"}},  // trailing bytes
      {Bytes({0, 0}), {"", ""}},
  };
  for (const Case& c : cases) {
    NS_RDATA_MINFO m;
    m.Reference(ref);
    m.Raw(c.raw);
    EXPECT_EQ(StateOf(m), c.expected) << Hex(c.raw);
    EXPECT_EQ(m.Reference(), ref);
  }
  // Names decoded through pointers may be longer than a caller could write: here 304 and 182
  // characters.
  const std::string q(60, 'q'), p(60, 'p');
  // Three labels of 60 and two dots make 182 characters. Two more labels with their dots in front
  // add 122, which gives the 304.
  const std::string q_name = q + "." + q + "." + q;
  NS_RDATA_MINFO m;
  m.Reference(
      test::ReferenceWithAt12(Bytes({60}) + q + Bytes({60}) + q + Bytes({60}) + q + Bytes({0})));
  m.Raw(Bytes({60}) + p + Bytes({60}) + p + Bytes({0xC0, 0x0C, 0xC0, 0x0C}));
  EXPECT_EQ(m.RMAILBX(), p + "." + p + "." + q_name);
  EXPECT_EQ(m.EMAILBX(), q_name);
}

TEST(RDataMinfoTest, DecodingFailuresKeepTheStateOfTheFailingStep) {
  const std::string ref = test::ReferenceWithAt12(Bytes({1, "c", 0}));
  const MinfoState old{"r.old", "e.old"};
  struct Case {
    std::string reference;
    std::string raw;
    int error;
    MinfoState after;
  };
  // The first name is measured and stored before the second is looked at. A fault in the first
  // therefore changes nothing, while a fault in the second leaves the new RMAILBX beside the old
  // EMAILBX.
  const Case cases[] = {
      {"", Bytes({1, "a", 0, 1, "b", 0}), 1, old},  // no reference
      {ref, "", 5, old},
      {ref, Bytes({1, "a"}), 5, old},                // first name runs out: measuring fails first
      {ref, Bytes({0xC0, 0x7F, 0}), 5, old},         // first pointer leads outside the message
      {ref, Bytes({1, "a", 0}), 5, {"a", "e.old"}},  // no second name
      {ref, Bytes({1, "a", 0, 2, "b"}), 5, {"a", "e.old"}},
      {ref, Bytes({1, "a", 0, 0xC0, 0x7F}), 5, {"a", "e.old"}},
  };
  for (const Case& c : cases) {
    NS_RDATA_MINFO m;
    m.RMAILBX(old.rmailbx);
    m.EMAILBX(old.emailbx);
    m.Reference(c.reference);
    EXPECT_EQ(ErrorOf([&] { m.Raw(c.raw); }), c.error) << Hex(c.raw);
    EXPECT_EQ(StateOf(m), c.after) << Hex(c.raw);
  }
  NS_RDATA_MINFO m;
  EXPECT_EQ(DescriptionOf([&] {
              m.Raw(Bytes({0, 0}));
            }),
            "Raw cannot be set until the reference property is set.");
}

}  // namespace
}  // namespace corvane
