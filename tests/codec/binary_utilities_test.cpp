#include "corvane/codec/internal/binary_utilities.h"

#include <gtest/gtest.h>

#include <optional>

#include "corvane/automation/error.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

namespace mb = modBinaryUtilities;
using test::Bytes;

using test::ErrorOf;

TEST(GetByteTest, PositionsInsideAndOutside) {
  const std::string s = Bytes({0x00, 0x7F, 0xFF});
  EXPECT_EQ(mb::GetByte(s, 1), 0);
  EXPECT_EQ(mb::GetByte(s, 2), 127);
  EXPECT_EQ(mb::GetByte(s, 3), 255);
  for (int position : {0, -1, 4, 1000}) {
    EXPECT_EQ(ErrorOf([&] { mb::GetByte(s, position); }), 5) << position;
  }
  EXPECT_EQ(ErrorOf([] { mb::GetByte("", 1); }), 5);
}

TEST(BytesToNumberTest, CombinesAsFarAsTheBytesGo) {
  struct Case {
    std::string bytes;
    bool clear_top_bit;
    std::optional<std::int32_t> value;  // nullopt: overflow
  };
  const Case cases[] = {
      {Bytes({0x01, 0x02}), false, 258},
      {Bytes({0x01}), false, 1},
      {"", false, 0},
      {"", true, 0},
      {Bytes({0xFF, 0xFF}), false, 65535},
      {Bytes({0x80, 0x00, 0x00, 0x01}), true, 1},
      {Bytes({0x80, 0x00, 0x00, 0x01}), false, std::nullopt},
      {Bytes({0x7F, 0xFF, 0xFF, 0xFF}), false, 2147483647},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), true, 2147483647},
      {Bytes({0x80}), true, 0},
      {Bytes({0x00, 0x00, 0x00, 0x01, 0x00}), false, 256},  // leading zeros do not overflow
      {Bytes({0x01, 0x00, 0x00, 0x00, 0x00}), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Hex(c.bytes) + (c.clear_top_bit ? " flag set" : " flag clear"));
    if (c.value) {
      EXPECT_EQ(mb::BytesToNumber(c.bytes, c.clear_top_bit), *c.value);
    } else {
      EXPECT_EQ(ErrorOf([&] { mb::BytesToNumber(c.bytes, c.clear_top_bit); }), 6);
    }
  }
}

TEST(NumberToByteTest, BitPatternPositions) {
  for (int p = 1; p <= 4; ++p) {
    EXPECT_EQ(mb::NumberToByte(16909060, p), std::string(1, char(p))) << p;
    EXPECT_EQ(mb::NumberToByte(-1, p), Bytes({0xFF})) << p;
  }
  for (int p : {0, 5, -3}) EXPECT_EQ(mb::NumberToByte(16909060, p), Bytes({0})) << p;
  EXPECT_EQ(mb::NumberToByte(-2, 4), Bytes({0xFE}));
}

TEST(NameToLabelsTest, EveryPieceBecomesALabel) {
  struct Case {
    std::string name;
    std::string labels;
  };
  const Case cases[] = {
      {"ab.cde", Bytes({2, "ab", 3, "cde", 0})},
      {"", Bytes({0})},
      {"ab.cde.", Bytes({2, "ab", 3, "cde", 0, 0})},
      {"a..b", Bytes({1, "a", 0, 1, "b", 0})},
      {".", Bytes({0, 0, 0})},
      {std::string(64, 'x'), Bytes({64}) + std::string(64, 'x') + Bytes({0})},
      {std::string(255, 'y'), Bytes({255}) + std::string(255, 'y') + Bytes({0})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::Hex(mb::NameToLabels(c.name)), test::Hex(c.labels)) << c.name.substr(0, 10);
  }
  EXPECT_EQ(ErrorOf([] { mb::NameToLabels("a." + std::string(256, 'z')); }), 5);
}

TEST(LabelsToNameTest, DecodesPlainAndCompressedNames) {
  const std::string ref = test::ReferenceWithAt12(Bytes({2, "ab", 3, "cde", 0}));
  struct Case {
    std::string labels;
    std::string reference;
    std::string name;
  };
  const Case cases[] = {
      {Bytes({2, "ab", 3, "cde", 0}), "", "ab.cde"},
      {Bytes({0}), "", ""},
      {Bytes({1, "x", 0xC0, 0x0C}), ref, "x.ab.cde"},
      {Bytes({0xC0, 0x0C}), ref, "ab.cde"},
      // The reserved combinations 01 and 10 of the top bits are pointers too.
      {Bytes({0x80, 0x0C}), ref, "ab.cde"},
      {Bytes({0x40, 0x0C}), ref, "ab.cde"},
      // A pointer into the middle of a name, and a pointer to a pointer.
      {Bytes({0xC0, 0x0F}), ref, "cde"},
      {Bytes({0xC0, 0x14}), ref + Bytes({1, "q", 0xC0, 0x0C}), "q.ab.cde"},
      {Bytes({0xC0, 0x14}), ref + Bytes({0xC0, 0x16, 0xC0, 0x0C}), "ab.cde"},
      // Everything after the end of the name is ignored.
      {Bytes({1, "x", 0, 0xFF, 0xFF}), "", "x"},
      {Bytes({1, "x", 0xC0, 0x0C, 0xFF}), ref, "x.ab.cde"},
      // Dots inside label bytes are not escaped, and trailing ones are trimmed at every level.
      {Bytes({3, "a.b", 0}), "", "a.b"},
      {Bytes({2, "a.", 0}), "", "a"},
      {Bytes({1, "x", 2, "..", 0}), "", "x"},
      {Bytes({2, "..", 0}), "", ""},
      {Bytes({2, "a.", 1, "b", 0}), "", "a..b"},
      {Bytes({1, "x", 0xC0, 0x0C}), test::ReferenceWithAt12(Bytes({2, "y.", 0})), "x.y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mb::LabelsToName(c.labels, c.reference), c.name) << test::Hex(c.labels);
  }
}

TEST(LabelsToNameTest, MalformedNamesRaiseInvalidArgument) {
  const std::string ref = test::ReferenceWithAt12(Bytes({2, "ab", 3, "cde", 0}));
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {Bytes({2, "ab"}), ""},                        // no terminating byte
      {Bytes({5, "ab"}), ""},                        // label runs past the end
      {Bytes({0xC0, 0x0C}), ""},                     // pointer into an empty reference
      {Bytes({0xC0, 0x0C}), std::string(12, '\0')},  // pointer at the end of the reference
      {Bytes({0xFF, 0xFF}), ref},                    // pointer beyond the reference
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { mb::LabelsToName(c.first, c.second); }), 5) << test::Hex(c.first);
  }
  // A pointer whose second byte is missing points at offset (b AND 0x3F) * 256.
  EXPECT_EQ(mb::LabelsToName(Bytes({0xC0}), Bytes({1, "a", 0})), "a");
  // A name truncated in the reference fails as well.
  EXPECT_EQ(ErrorOf([] { mb::LabelsToName(Bytes({0xC0, 0x00}), Bytes({3, "ab"})); }), 5);
}

TEST(LabelsToNameTest, PointerLoopsEndWithAnError) {
  // Each of these would never finish decoding if every pointer were followed.
  const std::pair<std::string, std::string> loops[] = {
      {Bytes({0xC0, 0x00}), Bytes({0xC0, 0x00})},                        // points at itself
      {Bytes({0xC0, 0x00}), Bytes({0xC0, 0x02, 0xC0, 0x00})},            // two pointers in a ring
      {Bytes({0xC0, 0x00}), Bytes({1, "x", 0xC0, 0x00})},                // labels in the ring
      {Bytes({1, "a", 0xC0, 0x02}), Bytes({0, 0, 1, "b", 0xC0, 0x02})},  // entered after a label
  };
  for (const auto& [labels, reference] : loops) {
    try {
      mb::LabelsToName(labels, reference);
      ADD_FAILURE() << "no error for " << test::Hex(reference);
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), 1);
      EXPECT_EQ(e.description(), "Compression pointers form a loop.");
      EXPECT_EQ(e.source(), "Corvane");
    }
  }
}

TEST(LabelsToNameTest, LongLoopFreeChainsStillDecode) {
  // A chain of 8000 pointers, each to the next, ending in a name: well-formed, so it decodes.
  std::string ref;
  const int hops = 8000;
  for (int i = 0; i < hops; ++i) {
    int next = 2 * (i + 1);
    ref += Bytes({0xC0 | (next >> 8), next & 0xFF});
  }
  ref += Bytes({3, "end", 0});
  EXPECT_EQ(mb::LabelsToName(Bytes({0xC0, 0x00}), ref), "end");
  // Names decoded through pointers have no length limit here.
  std::string many;
  for (int i = 0; i < 100; ++i) many += Bytes({3, "abc"});
  many += Bytes({0});
  EXPECT_EQ(mb::LabelsToName(Bytes({1, "x", 0xC0, 0x00}), many).size(), 2u + 100 * 4 - 1);
}

// `segments` one-label pieces of 63 bytes, each ending in a pointer to the next, the chain placed
// at `base` in the reference; the last piece ends the name.
std::string LabelChain(int segments, int base) {
  std::string chain;
  for (int i = 0; i < segments; ++i) {
    const int next = base + 66 * (i + 1);
    chain += Bytes({63}) + std::string(63, char('a' + i % 26));
    chain += i + 1 < segments ? Bytes({0xC0 | (next >> 8), next & 0xFF}) : Bytes({0, 0});
  }
  return chain;
}

TEST(LabelsToNameTest, NamesPastTheLengthCapAreRefused) {
  // 64 labels of 63 characters: 4095 characters, within the cap.
  const std::string ref = LabelChain(64, 0);
  EXPECT_EQ(mb::LabelsToName(Bytes({0xC0, 0x00}), ref).size(), mb::kMaxDecodedNameLength - 1);
  // Two characters more go past it, whether they stand before the pointer or in the reference.
  const std::pair<std::string, std::string> too_long[] = {
      {Bytes({1, "x", 0xC0, 0x00}), ref},
      {Bytes({0xC0, 0x00}), Bytes({1, "x"}) + LabelChain(64, 2)},
  };
  for (const auto& c : too_long) {
    try {
      mb::LabelsToName(c.first, c.second);
      ADD_FAILURE() << "no error for " << test::Hex(c.first);
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), 1);
      EXPECT_EQ(e.description(), "Decoded name is too long.");
    }
  }
}

TEST(MeasureEntityTest, Lengths) {
  struct Case {
    std::string data;
    const char* kind;
    int length;
  };
  const Case cases[] = {
      {Bytes({1, "x", 0xC0, 0x0C}), "Label", 4},
      {Bytes({2, "ab", 3, "cde", 0}), "Label", 8},
      {Bytes({0}), "Label", 1},
      {Bytes({0x40, 0x00}), "Label", 2},
      {Bytes({0x80}), "Label", 2},  // a pointer counts as its two bytes even when cut short
      {Bytes({0xC0, 0x0C, 0, 1, 0, 1}), "Question", 6},
      {Bytes({0xC0, 0x0C}), "Question", 6},
      {Bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0x00, 0x04, 192, 0, 2, 1}),
       "ResourceRecord", 16},
      {Bytes({0xC0, 0x0C, 0, 1}), "ResourceRecord", 12},                 // RDLENGTH missing: N + 10
      {Bytes({0, 0, 1, 0, 1, 0, 0, 0, 0, 0x01}), "ResourceRecord", 12},  // lone RDLENGTH byte
      {Bytes({0, 0, 1, 0, 1, 0, 0, 0, 0, 0x7F, 0xF4}), "ResourceRecord", 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mb::MeasureEntity(c.data, c.kind), c.length) << c.kind << ' ' << test::Hex(c.data);
  }
}

TEST(MeasureEntityTest, Errors) {
  struct Case {
    std::string data;
    std::string kind;
    int error;
  };
  std::string long_name;
  for (int i = 0; i < 520; ++i) long_name += Bytes({63}) + std::string(63, 'a');
  const Case cases[] = {
      {"", "Label", 5},
      {Bytes({2, "ab"}), "Label", 5},
      {Bytes({2, "ab"}), "Question", 5},
      {long_name, "Label", 5},  // runs past the end: 5 comes before any overflow
      {long_name + Bytes({0}), "Label", 6},
      {Bytes({0, 0, 1, 0, 1, 0, 0, 0, 0, 0x80, 0x00}), "ResourceRecord", 6},
      {Bytes({0, 0, 1, 0, 1, 0, 0, 0, 0, 0x7F, 0xF5}), "ResourceRecord", 6},
      {Bytes({0}), "question", 1},
      {Bytes({0}), "Record", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { mb::MeasureEntity(c.data, c.kind); }), c.error) << c.kind;
  }
  try {
    mb::MeasureEntity(Bytes({0}), "question");
  } catch (const Error& e) {
    EXPECT_EQ(e.description(), "Cannot measure unknown/unsupported entity.");
  }
}

}  // namespace
}  // namespace corvane
