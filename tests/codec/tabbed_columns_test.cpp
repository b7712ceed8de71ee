#include <gtest/gtest.h>

#include "corvane/codec/record_text.h"

namespace corvane {
namespace {

// The layout the command's record and question lines and Record::ToText share.
TEST(TabbedColumns, LaysFieldsOutAsDigDoes) {
  // Short fields: tabs up to each column.
  EXPECT_EQ(TabbedColumns({"a.test.", "300", "IN", "A", "192.0.2.1"}, {24, 32, 40, 48}),
            "a.test.\t\t\t300\tIN\tA\t192.0.2.1");
  // A field that ends just short of a tab stop: the blank after it lands on the stop, so a tab.
  EXPECT_EQ(TabbedColumns({"1234567", "x"}, {8}), "1234567\tx");
  // One that reaches its column or runs past it: one blank, then on to the next column.
  EXPECT_EQ(TabbedColumns({"12345678", "x", "y"}, {8, 16}), "12345678 x\ty");
  EXPECT_EQ(TabbedColumns({"123456789ab", "x"}, {8}), "123456789ab x");
  // An empty first field still puts the second at its column.
  EXPECT_EQ(TabbedColumns({"", "x"}, {16}), "\t\tx");
  // Past the last column given, one blank between fields.
  EXPECT_EQ(TabbedColumns({"a", "b", "c"}, {8}), "a\tb c");
  EXPECT_EQ(TabbedColumns({}, {}), "");
}

}  // namespace
}  // namespace corvane
