/*
 * Runs one set of tests over eight record-data classes that hold a single domain name and differ
 * in class name and field name. kClasses supplies a factory and the field for each; the fixture
 * turns them into a fresh object and a read by field name, so the shared test bodies never name a
 * class. Writing the field composes Raw as plain labels, while writing Raw decodes a name against
 * the message in Reference, which must therefore be set first. Two plain tests at the end cover
 * identifiers and the typed C++ accessors.
 */
#include "corvane/codec/single_name_rdata.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::DescriptionOf;
using test::ErrorOf;
using test::Hex;

constexpr const char* kReferenceNotSet = "Raw cannot be set until the reference property is set.";

struct SingleNameClass {
  const char* class_name;
  const char* field;
  ObjectRef (*make)();
};

// Gives the classes one factory signature, so that a plain function pointer in the table can build
// objects of different classes.
template <class C>
ObjectRef Make() {
  return std::make_shared<C>();
}

const SingleNameClass kClasses[] = {
    {"NS_RDATA_CNAME", "CNAME", Make<NS_RDATA_CNAME>},
    {"NS_RDATA_MB", "MADNAME", Make<NS_RDATA_MB>},
    {"NS_RDATA_MD", "MADNAME", Make<NS_RDATA_MD>},
    {"NS_RDATA_MF", "MADNAME", Make<NS_RDATA_MF>},
    // MG's field is MADNAME like its siblings.
    {"NS_RDATA_MG", "MADNAME", Make<NS_RDATA_MG>},
    {"NS_RDATA_MR", "NEWNAME", Make<NS_RDATA_MR>},
    {"NS_RDATA_NS", "NSDNAME", Make<NS_RDATA_NS>},
    {"NS_RDATA_PTR", "PTRDNAME", Make<NS_RDATA_PTR>},
};

// A 255-character name of four 63-byte labels, and its wire form.
const std::string kLongest = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                             std::string(63, 'c') + "." + std::string(63, 'd');
// Four times a length byte and 63 letters, then the zero byte: 4 * 64 + 1 = 257 bytes.
const std::string kLongestLabels = Bytes({63}) + std::string(63, 'a') + Bytes({63}) +
                                   std::string(63, 'b') + Bytes({63}) + std::string(63, 'c') +
                                   Bytes({63}) + std::string(63, 'd') + Bytes({0});

class SingleNameTest : public ::testing::TestWithParam<SingleNameClass> {
 protected:
  ObjectRef Fresh() const { return GetParam().make(); }
  std::string Name(Object& o) const { return o.Get(GetParam().field).ToText(); }
};

TEST_P(SingleNameTest, IsItsOwnClass) {
  ObjectRef o = Fresh();
  EXPECT_EQ(o->Type().class_name, GetParam().class_name);
  EXPECT_EQ(o->Type().interface_name, std::string("_") + GetParam().class_name);
  EXPECT_FALSE(o->Type().creatable);
}

TEST_P(SingleNameTest, NewObjectIsTheRootName) {
  ObjectRef o = Fresh();
  EXPECT_EQ(Name(*o), "");
  EXPECT_EQ(o->Get("Reference"), Value(""));
  EXPECT_EQ(Hex(o->Get("Raw").ToText()), Hex(Bytes({0})));
}

TEST_P(SingleNameTest, ComposesUncompressedLabels) {
  ObjectRef o = Fresh();
  o->Put(GetParam().field, "ab.c");
  EXPECT_EQ(Hex(o->Get("Raw").ToText()), Hex(Bytes({2, "ab", 1, "c", 0})));
  o->Put(GetParam().field, kLongest);  // exactly 255 characters: accepted
  EXPECT_EQ(Name(*o), kLongest);
  std::string raw = o->Get("Raw").ToText();
  // The limit counts characters of text, 4 * 63 plus 3 dots = 255, so the wire form may reach 257
  // bytes.
  EXPECT_EQ(raw.size(), 257u);
  EXPECT_EQ(Hex(raw), Hex(kLongestLabels));
}

TEST_P(SingleNameTest, RefusesToDecodeWithoutAReference) {
  // Missing stands for a Reference never written, the empty string for one written as empty; both
  // must be refused alike.
  for (const Value& reference : {Value::Missing(), Value("")}) {
    ObjectRef o = Fresh();
    o->Put(GetParam().field, "keep.me");
    if (!reference.IsMissing()) o->Put("Reference", reference);
    // Even a complete uncompressed name needs the message it came from.
    EXPECT_EQ(DescriptionOf([&] { o->Put("Raw", Bytes({2, "ab", 1, "c", 0})); }), kReferenceNotSet);
    EXPECT_EQ(ErrorOf([&] { o->Put("Raw", Bytes({2, "ab", 1, "c", 0})); }), 1);
    // Both failed writes must leave the earlier name in place.
    EXPECT_EQ(Name(*o), "keep.me");
  }
}

TEST_P(SingleNameTest, DecodesThroughTheReference) {
  const std::string ref = test::ReferenceWithAt12(Bytes({2, "ab", 1, "c", 0}));
  const std::string long_ref = test::ReferenceWithAt12(kLongestLabels);
  struct Case {
    std::string reference;
    std::string raw;
    std::string name;
  };
  // 0xC0 0x0C is a pointer to offset 12, where the reference holds ab.c; a label before it is put
  // in front, giving x.ab.c. The last name has 2 + 255 = 257 characters.
  const Case cases[] = {
      {ref, Bytes({0xC0, 0x0C}), "ab.c"},
      {ref, Bytes({1, "x", 0xC0, 0x0C}), "x.ab.c"},
      {ref, Bytes({1, "x", 0, 0xDE, 0xAD}), "x"},  // what follows the name is ignored
      {ref, Bytes({0}), ""},
      // Decoded names bypass the 255-character limit.
      {long_ref, Bytes({1, "x", 0xC0, 0x0C}), "x." + kLongest},
  };
  for (const Case& c : cases) {
    ObjectRef o = Fresh();
    o->Put("Reference", c.reference);
    o->Put("Raw", c.raw);
    EXPECT_EQ(Name(*o), c.name) << Hex(c.raw);
    EXPECT_EQ(o->Get("Reference").ToText(), c.reference);
  }
}

TEST_P(SingleNameTest, MalformedNamesLeaveTheFieldAlone) {
  const std::string ref = test::ReferenceWithAt12(Bytes({2, "ab", 1, "c", 0}));
  // In turn: no bytes at all, a label with no terminating zero, a pointer to offset 64 in an
  // 18-byte reference, and a label x followed by a pointer to offset 127. The last must not leave
  // a partial x in the field.
  for (const std::string& raw :
       {std::string(), Bytes({2, "ab"}), Bytes({0xC0, 0x40}), Bytes({1, "x", 0xC0, 0x7F})}) {
    ObjectRef o = Fresh();
    o->Put(GetParam().field, "keep.me");
    o->Put("Reference", ref);
    EXPECT_EQ(ErrorOf([&] { o->Put("Raw", raw); }), 5) << Hex(raw);
    EXPECT_EQ(Name(*o), "keep.me") << Hex(raw);
  }
}

INSTANTIATE_TEST_SUITE_P(AllEight, SingleNameTest, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.class_name); });

TEST(SingleNameFamilyTest, EightDistinctClassesWithTheirOwnIdentifiers) {
  static_assert(!std::is_same_v<NS_RDATA_MB, NS_RDATA_MD>);
  static_assert(std::is_base_of_v<Object, NS_RDATA_PTR>);
  std::set<std::string_view> ids;
  std::set<const TypeInfo*> tables;
  for (const SingleNameClass& c : kClasses) {
    // The object from make() is gone after this statement, yet the reference and views into it are
    // still used, so the TypeInfo must belong to the class and not to the object.
    const TypeInfo& t = c.make()->Type();
    tables.insert(&t);
    ids.insert(t.class_id);
    ids.insert(t.interface_id);
  }
  EXPECT_EQ(tables.size(), 8u);
  // Eight class and eight interface identifiers, with none shared between classes or between the
  // two kinds.
  EXPECT_EQ(ids.size(), 16u);
}

TEST(SingleNameFamilyTest, NamedAccessorsInCpp) {
  NS_RDATA_PTR ptr;
  ptr.PTRDNAME("host.example");
  EXPECT_EQ(ptr.PTRDNAME(), "host.example");
  EXPECT_EQ(&NS_RDATA_PTR::TypeInformation(), &ptr.Type());
  NS_RDATA_CNAME cname;
  cname.CNAME("a.b");
  NS_RDATA_MG mg;
  mg.MADNAME("m.g");
  NS_RDATA_MR mr;
  mr.NEWNAME("n.r");
  NS_RDATA_NS ns;
  ns.NSDNAME("ns.z");
  EXPECT_EQ(Hex(cname.Raw()), Hex(Bytes({1, "a", 1, "b", 0})));
  EXPECT_EQ(mg.MADNAME() + mr.NEWNAME() + ns.NSDNAME(), "m.gn.rns.z");
  ns.Reference(test::ReferenceWithAt12(Bytes({1, "q", 0})));
  ns.Raw(Bytes({0xC0, 0x0C}));
  EXPECT_EQ(ns.NSDNAME(), "q");
  // 12 bytes before the labels and 3 of labels.
  EXPECT_EQ(ns.Reference().size(), 15u);
}

}  // namespace
}  // namespace corvane
