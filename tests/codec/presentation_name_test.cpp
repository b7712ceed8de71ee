#include "corvane/codec/presentation_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace corvane {
namespace {

using namespace std::string_literals;

struct NameCase {
  const char* text;
  std::optional<std::string> wire;
};

TEST(PresentationName, ReadsLabelsAndEscapes) {
  // The lengths are octal in these literals: \11 is 9, the length of dot.label, and \12 is 10,
  // that of back\slash. The s suffix keeps the zero bytes.
  const NameCase cases[] = {
      {"", "\0"s},
      {".", "\0"s},
      {"www.example", "\3www\7example\0"s},
      {"www.example.", "\3www\7example\0"s},
      {"dot\\.label.x.", "\11dot.label\1x\0"s},
      {"back\\\\slash", "\12back\\slash\0"s},
      {"\\000\\255\\032", "\3\0\xff \0"s},
      {"\\a\\b", "\2ab\0"s},  // any other escaped character stands for itself
      {"\\..", "\1.\0"s},     // a label that is one dot, then the final dot
      {"a.\\.", "\1a\1.\0"s},
  };
  for (const NameCase& c : cases) EXPECT_EQ(WireNameFromPresentation(c.text), c.wire) << c.text;
}

TEST(PresentationName, RefusesWhatIsNoName) {
  const std::string long_label(64, 'a');
  std::string long_name;
  for (int i = 0; i < 4; ++i) long_name += std::string(63, 'b') + ".";  // 256 bytes in wire form
  for (const std::string& text :
       {"a..b"s, ".a"s, "a.."s, "a\\"s, "\\25"s, "\\2x5"s, "\\256"s, long_label, long_name}) {
    EXPECT_EQ(WireNameFromPresentation(text), std::nullopt) << text;
  }
  EXPECT_TRUE(WireNameFromPresentation(std::string(63, 'a')));
  // 253 characters of text, 255 bytes of wire: the longest name there is.
  const std::string longest = std::string(63, 'b') + "." + std::string(63, 'b') + "." +
                              std::string(63, 'b') + "." + std::string(61, 'b');
  // An ASSERT, because the next line dereferences the result.
  ASSERT_TRUE(WireNameFromPresentation(longest));
  EXPECT_EQ(WireNameFromPresentation(longest)->size(), 255u);
}

TEST(PresentationName, TellsTheFirstFaultFromTheLeft) {
  std::string long_name;
  for (int i = 0; i < 4; ++i) long_name += std::string(63, 'b') + ".";
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"a.b.", std::nullopt},
      {"a\\\\.", std::nullopt},  // an escaped backslash, then the final dot
      {"a\\..", std::nullopt},   // an escaped dot in the label, then the final dot
      {"a..b", "empty label"},
      {".a", "empty label"},
      {std::string(64, 'a'), "label over 63 bytes"},
      {long_name, "name over 255 bytes"},
      {long_name + "..", "name over 255 bytes"},  // the length breaks before the empty label
      {"a\\", "bad escape"},
      {"\\25", "bad escape"},
      {"\\256", "bad escape"},
  };
  for (const auto& [text, fault] : cases) {
    EXPECT_EQ(PresentationNameFault(text), fault) << text;
    EXPECT_EQ(WireNameFromPresentation(text).has_value(), !fault) << text;
  }
}

TEST(PresentationName, EveryByteRoundTripsThroughItsDecimalEscape) {
  for (int b = 0; b < 256; ++b) {
    char text[8];
    // Padded to three digits, since a shorter escape such as \25 is refused.
    std::snprintf(text, sizeof text, "\\%03d.x", b);
    const std::string want = "\1"s + static_cast<char>(b) + "\1x\0"s;
    EXPECT_EQ(WireNameFromPresentation(text), want) << b;
  }
}

}  // namespace
}  // namespace corvane
