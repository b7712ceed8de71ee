/*
 * Checks how a Value converts to 16-bit and 32-bit integers, doubles, booleans, text and object
 * references, and which error number comes out when it cannot. Most tests walk a table of inputs
 * and pass the failing conversions through ErrorOf, which turns the raised error into a number to
 * compare. Throughout, 6 is expected for a number out of range and 13 for a value that has no
 * reading in the wanted type. One test repeats text conversions under a locale with a decimal
 * comma.
 */
#include "corvane/automation/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "corvane/automation/collection.h"
#include "corvane/automation/error.h"
#include "support/errors.h"
#include "support/locale.h"

namespace corvane {
namespace {

// The number of the error a callable raises, or nullopt when it raises none.
using test::ErrorOf;

struct IntCase {
  Value in;
  std::optional<std::int32_t> as16;  // nullopt: raises `error16`
  // Read only when as16 is empty; rows that expect a value put 0 here.
  int error16;
  std::optional<std::int32_t> as32;
  int error32;
};

TEST(ValueTest, IntegerConversionsRoundHalvesToEvenAndCheckBothWidths) {
  // Rounding comes before the range check: 32767.5 becomes 32768, which fails as 16 bits but fits
  // 32, while -32768.5 becomes -32768 and fits both. Text is judged by its whole value, not by its
  // exponent alone: "0.0001e313" is 1e309, past the largest double, so it overflows. An empty
  // Value reads as 0, but a missing one and a null object raise 13.
  const IntCase cases[] = {
      {Value(0.5), 0, 0, 0, 0},
      {Value(1.5), 2, 0, 2, 0},
      {Value(2.5), 2, 0, 2, 0},
      {Value(-2.5), -2, 0, -2, 0},
      {Value(-3.5), -4, 0, -4, 0},
      {Value(2.4999), 2, 0, 2, 0},
      {Value(32767), 32767, 0, 32767, 0},
      {Value(32768), std::nullopt, 6, 32768, 0},
      {Value(-32768), -32768, 0, -32768, 0},
      {Value(-32769), std::nullopt, 6, -32769, 0},
      {Value(32767.5), std::nullopt, 6, 32768, 0},  // rounds up past the 16-bit range
      {Value(-32768.5), -32768, 0, -32768, 0},      // halves to even stays inside
      {Value(2147483647.0), std::nullopt, 6, 2147483647, 0},
      {Value(2147483648.0), std::nullopt, 6, std::nullopt, 6},
      {Value(-2147483648.0), std::nullopt, 6, std::numeric_limits<std::int32_t>::min(), 0},
      {Value(-2147483649.0), std::nullopt, 6, std::nullopt, 6},
      {Value(std::int64_t{1} << 40), std::nullopt, 6, std::nullopt, 6},
      {Value("12"), 12, 0, 12, 0},
      {Value(" -7 "), -7, 0, -7, 0},
      {Value("+3"), 3, 0, 3, 0},
      {Value("2.5"), 2, 0, 2, 0},
      {Value("3.5"), 4, 0, 4, 0},
      {Value("1e3"), 1000, 0, 1000, 0},
      {Value("40000"), std::nullopt, 6, 40000, 0},
      {Value("1e400"), std::nullopt, 6, std::nullopt, 6},
      // Beyond the range of a double: too large overflows, too small reads as zero.
      {Value("-1.5e400"), std::nullopt, 6, std::nullopt, 6},
      {Value("0.0001e313"), std::nullopt, 6, std::nullopt, 6},
      {Value("1.5e-400"), 0, 0, 0, 0},
      {Value("-250e-402"), 0, 0, 0, 0},
      {Value("12345e-99999999999"), 0, 0, 0, 0},
      {Value("abc"), std::nullopt, 13, std::nullopt, 13},
      {Value("12abc"), std::nullopt, 13, std::nullopt, 13},
      {Value(""), std::nullopt, 13, std::nullopt, 13},
      {Value("."), std::nullopt, 13, std::nullopt, 13},
      {Value("True"), std::nullopt, 13, std::nullopt, 13},
      {Value(), 0, 0, 0, 0},
      {Value(true), -1, 0, -1, 0},
      {Value(false), 0, 0, 0, 0},
      {Value::Missing(), std::nullopt, 13, std::nullopt, 13},
      {Value(ObjectRef()), std::nullopt, 13, std::nullopt, 13},
  };
  for (const IntCase& c : cases) {
    // ToText raises an error for missing values and objects, so only text rows are labelled by
    // their content and the others by their kind number.
    SCOPED_TRACE(c.in.IsText() ? "text " + c.in.ToText()
                               : "kind " + std::to_string(int(c.in.kind())));
    if (c.as16) {
      EXPECT_EQ(c.in.ToInt16(), *c.as16);
    } else {
      // ErrorOf gives nullopt when nothing is raised, so a conversion that wrongly succeeds fails
      // this check too.
      EXPECT_EQ(ErrorOf([&] { c.in.ToInt16(); }), c.error16);
    }
    if (c.as32) {
      EXPECT_EQ(c.in.ToInt32(), *c.as32);
    } else {
      EXPECT_EQ(ErrorOf([&] { c.in.ToInt32(); }), c.error32);
    }
  }
}

TEST(ValueTest, TextConvertsTheSameUnderADecimalCommaLocale) {
  // Locale names differ between systems, hence several candidates. Under such a locale the C
  // library's strtod stops at the point and would read "2.5" as 2.
  test::ScopedLocale comma(LC_NUMERIC, {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                        "de_DE", "fr_FR", "ru_RU.UTF-8", "nl_NL.UTF-8"});
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(Value("2.5").ToDouble(), 2.5);
  // Past the range of a double the text is still read with its decimal point.
  EXPECT_EQ(ErrorOf([] { Value("1.5e400").ToDouble(); }), 6);
  EXPECT_EQ(Value("1.5e-400").ToDouble(), 0.0);
  EXPECT_EQ(Value(2.5).ToText(), "2.5");
}

TEST(ValueTest, BooleanConversionBothWays) {
  struct Case {
    Value in;
    std::optional<bool> out;
  };
  // A number is true when it is not zero, without being rounded to an integer first: 0.25 is true
  // although it converts to the integer 0. Text may be the word true or false in any letter case,
  // or else a number; other text, the empty one included, raises 13.
  const Case cases[] = {
      {Value(true), true},
      {Value(false), false},
      {Value(), false},
      {Value(0), false},
      {Value(-1), true},
      {Value(0.25), true},
      {Value(std::int16_t{2}), true},
      {Value("True"), true},
      {Value("tRuE"), true},
      {Value("FALSE"), false},
      {Value("0"), false},
      {Value("-1"), true},
      {Value(" 2.5 "), true},
      {Value("yes"), std::nullopt},
      {Value(""), std::nullopt},
      {Value::Missing(), std::nullopt},
      {Value(ObjectRef()), std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.out) {
      EXPECT_EQ(c.in.ToBool(), *c.out);
    } else {
      EXPECT_EQ(ErrorOf([&] { c.in.ToBool(); }), 13);
    }
  }
  EXPECT_EQ(Value(true).ToText(), "True");
  EXPECT_EQ(Value(false).ToText(), "False");
}

TEST(ValueTest, TextForms) {
  EXPECT_EQ(Value().ToText(), "");
  EXPECT_EQ(Value(std::int16_t{-5}).ToText(), "-5");
  EXPECT_EQ(Value(2147483647).ToText(), "2147483647");
  // The short form is expected, not the 17 digits 0.10000000000000001 that would also identify
  // this double.
  EXPECT_EQ(Value(0.1).ToText(), "0.1");
  EXPECT_EQ(Value(2.5).ToText(), "2.5");
  EXPECT_EQ(Value(1e21).ToText(), "1e+21");
  // The length 3 is passed explicitly because a string built from the bare literal would end at
  // the zero byte and hold one character.
  EXPECT_EQ(Value(std::string("a\0b", 3)).ToText().size(), 3u);  // embedded zero bytes survive
  EXPECT_EQ(ErrorOf([] { Value::Missing().ToText(); }), 13);
  EXPECT_EQ(ErrorOf([] { Value(std::make_shared<Collection>()).ToText(); }), 13);
}

TEST(ValueTest, TextIsSharedBetweenCopies) {
  Value a(std::string(1000, 'x'));
  Value b = a;
  // Compares the pointers, not the characters: a copy that duplicated the text would still be
  // equal but would fail here.
  EXPECT_EQ(a.ToTextRef().get(), b.ToTextRef().get());
}

TEST(ValueTest, NumericTest) {
  // Spaces around the number are accepted but not inside it. A digit is needed on at least one
  // side of the point, and an exponent mark needs digits after it, so "5." passes while "." and
  // "1e" do not.
  const std::pair<const char*, bool> cases[] = {
      {"0", true},      {"123", true},   {" 12 ", true}, {"-1", true},   {"+1", true},
      {"1.5", true},    {".5", true},    {"5.", true},   {"1e5", true},  {"1E-5", true},
      {"", false},      {" ", false},    {"-", false},   {".", false},   {"1e", false},
      {"1.2.3", false}, {"0x10", false}, {"1 2", false}, {"abc", false}, {"1a", false},
  };
  for (const auto& [text, numeric] : cases) {
    EXPECT_EQ(automation::IsNumeric(text), numeric) << '"' << text << '"';
  }
}

TEST(ValueTest, ObjectReferences) {
  auto c = std::make_shared<Collection>();
  Value v(c);
  EXPECT_TRUE(v.IsObject());
  EXPECT_EQ(v.ToObject().get(), c.get());
  // A null reference still counts as an object, so IsObject being true does not mean that ToObject
  // returns a usable pointer. An empty Value is different: asking it for an object raises 13.
  Value none(nullptr);
  EXPECT_TRUE(none.IsObject());
  EXPECT_EQ(none.ToObject(), nullptr);
  EXPECT_EQ(ErrorOf([] { Value("x").ToObject(); }), 13);
  EXPECT_EQ(ErrorOf([] { Value().ToObject(); }), 13);
}

}  // namespace
}  // namespace corvane
