#include "corvane/automation/collection.h"

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/locale.h"

namespace corvane {
namespace {

using test::ErrorOf;

TEST(CollectionTest, OneBasedItemsInInsertionOrder) {
  Collection c;
  EXPECT_EQ(c.Count(), 0);
  for (const char* s : {"a", "b", "c"}) c.Add(s);
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Item(1), Value("a"));
  EXPECT_EQ(c.Item(3), Value("c"));
  EXPECT_EQ(c.Item(2.5), Value("b"));  // the index converts like any integer, halves to even
  for (int bad : {0, 4, -1}) EXPECT_EQ(ErrorOf([&] { c.Item(bad); }), 9) << bad;
  std::string order;
  for (const Value& v : c) order += v.ToText();
  EXPECT_EQ(order, "abc");
}

TEST(CollectionTest, DispatchAndArgumentChecks) {
  auto c = std::make_shared<Collection>();
  c->Call("add", {Value(10)});
  c->Call("ADD", {Value("x")});
  EXPECT_EQ(c->Get("count"), Value(2));
  EXPECT_EQ(c->Call("Count"), Value(2));
  EXPECT_EQ(c->Call("Item", {Value(2)}), Value("x"));
  EXPECT_EQ(ErrorOf([&] { c->Call("Item", {Value(3)}); }), 9);
  EXPECT_EQ(ErrorOf([&] { c->Call("Item"); }), 449);
  EXPECT_EQ(ErrorOf([&] { c->Call("Item", {Value::Missing()}); }), 449);
  EXPECT_EQ(ErrorOf([&] { c->Call("Item", {Value(1), Value(2)}); }), 450);
  EXPECT_EQ(ErrorOf([&] { c->Call("Count", {Value(1)}); }), 450);
  EXPECT_EQ(ErrorOf([&] { c->Call("Remove", {Value(1)}); }), 438);
  EXPECT_EQ(ErrorOf([&] { c->Put("Count", 3); }), 438);
  // An object placed in a collection stays alive while the collection holds it.
  auto inner = std::make_shared<Collection>();
  std::weak_ptr<Collection> weak = inner;
  c->Add(std::move(inner));
  EXPECT_FALSE(weak.expired());
  EXPECT_TRUE(c->Item(3).IsObject());
}

TEST(CollectionTest, NamesMatchWhateverTheLocaleSaysAboutLetterCase) {
  // Under a Turkish locale the C library does not fold 'I' to 'i' (it is a dotless i there).
  test::ScopedLocale turkish(LC_CTYPE, {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9", "tr_TR"});
  if (!turkish.active()) GTEST_SKIP() << "no Turkish locale is installed";
  auto c = std::make_shared<Collection>();
  c->Call("add", {Value("x")});
  EXPECT_EQ(c->Call("item", {Value(1)}), Value("x"));
  EXPECT_EQ(c->Call("ITEM", {Value(1)}), Value("x"));
  EXPECT_TRUE(NamesEqual("ID", "id"));
  EXPECT_FALSE(NamesEqual("ID", std::string{'\xFD', 'd'}));  // a dotless i (Latin-5) is no I
}

}  // namespace
}  // namespace corvane
