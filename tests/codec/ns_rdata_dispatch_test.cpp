// Every member of the record and record-data classes, reached by name in slot order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "corvane/library/registry.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Hex;

constexpr MemberKind kGet = MemberKind::PropertyGet;
constexpr MemberKind kPut = MemberKind::PropertyPut;

// One step of a walk through a class: a Get compares what it reads with `value`, a Put writes
// `value`. Slot steps, in order, are exactly the class's members; the extra steps before and
// after a walk make every write observable.
struct Step {
  const char* name;
  MemberKind kind;
  // For a Put of a number this is a plain int, which the property converts; for a Get it is the
  // expected result in the property's own width.
  Value value;
  bool slot = true;
};
// Builds a step that runs like the others but does not advance the slot counter, so it can set up
// or inspect state out of member order.
Step Extra(const char* name, MemberKind kind, Value value) { return {name, kind, value, false}; }

struct ClassWalk {
  // Also gives the expected interface name, which is this name with an underscore in front.
  const char* class_name;
  bool creatable;
  std::function<ObjectRef()> make;
  std::vector<Step> steps;
};

// Hides the concrete class behind one function type, so a single table can hold walks for
// different classes. The object is created when the function is called, not when the table is
// built.
template <class C>
std::function<ObjectRef()> Maker() {
  return [] { return std::make_shared<C>(); };
}

Value I16(int v) { return Value(static_cast<std::int16_t>(v)); }
Value I32(int v) { return Value(static_cast<std::int32_t>(v)); }

// Holds the name ab.c at offset 12, the target of the pointer 0xC0 0x0C in the walks. It must stay
// defined before kRef2, which is initialized from it.
const std::string kRef = test::ReferenceWithAt12(Bytes({2, "ab", 1, "c", 0}));
// Differs from kRef in one trailing byte, so reading Reference back tells the later write from the
// earlier one, while the name at offset 12 stays the same.
const std::string kRef2 = kRef + Bytes({0xEE});

// The Raw slot comes before the Reference slot, so the first extra step supplies the reference
// that the pointer in Raw needs. The last step shows that writing Raw replaced x.y with ab.c.
std::vector<Step> SingleNameWalk(const char* field) {
  return {
      Extra("Reference", kPut, kRef),
      {field, kGet, ""},
      {field, kPut, "x.y"},
      {"Raw", kGet, Bytes({1, "x", 1, "y", 0})},
      {"Raw", kPut, Bytes({0xC0, 0x0C})},
      {"Reference", kPut, kRef2},
      {"Reference", kGet, kRef2},
      Extra(field, kGet, "ab.c"),
  };
}

// Rows follow the slot order of their class, with values chosen so that a write landing in the
// wrong member shows in a later read. The SOA row writes Raw bytes that end after SERIAL 9: RNAME
// becomes empty and MINIMUM goes from 5 to 0. In the resource record row, Raw still reads empty
// after the fields are set, and returns the written bytes once Raw itself has been written.
std::vector<ClassWalk> Walks() {
  // Stands in as the record data object for the RDATA slot; the row reads the property back and
  // expects this same object.
  ObjectRef some_object = std::make_shared<NS_RDATA_HINFO>();
  return {
      {"NS_RDATA_A",
       false,
       Maker<NS_RDATA_A>(),
       {
           {"ADDRESS", kGet, "0.0.0.0"},
           {"ADDRESS", kPut, "10.0.0.1"},
           {"Raw", kGet, Bytes({10, 0, 0, 1})},
           {"Raw", kPut, Bytes({1, 2, 3, 4})},
           {"Reference", kPut, kRef},
           Extra("ADDRESS", kGet, "1.2.3.4"),
       }},
      {"NS_RDATA_CNAME", false, Maker<NS_RDATA_CNAME>(), SingleNameWalk("CNAME")},
      {"NS_RDATA_MB", false, Maker<NS_RDATA_MB>(), SingleNameWalk("MADNAME")},
      {"NS_RDATA_MD", false, Maker<NS_RDATA_MD>(), SingleNameWalk("MADNAME")},
      {"NS_RDATA_MF", false, Maker<NS_RDATA_MF>(), SingleNameWalk("MADNAME")},
      {"NS_RDATA_MG", false, Maker<NS_RDATA_MG>(), SingleNameWalk("MADNAME")},
      {"NS_RDATA_MR", false, Maker<NS_RDATA_MR>(), SingleNameWalk("NEWNAME")},
      {"NS_RDATA_NS", false, Maker<NS_RDATA_NS>(), SingleNameWalk("NSDNAME")},
      {"NS_RDATA_PTR", false, Maker<NS_RDATA_PTR>(), SingleNameWalk("PTRDNAME")},
      {"NS_RDATA_MINFO",
       false,
       Maker<NS_RDATA_MINFO>(),
       {
           Extra("Reference", kPut, kRef),
           {"RMAILBX", kGet, ""},
           {"RMAILBX", kPut, "r"},
           {"EMAILBX", kGet, ""},
           {"EMAILBX", kPut, "e"},
           {"Raw", kGet, Bytes({1, "r", 0, 1, "e", 0})},
           {"Raw", kPut, Bytes({0xC0, 0x0C, 0})},
           {"Reference", kPut, kRef2},
           {"Reference", kGet, kRef2},
           Extra("RMAILBX", kGet, "ab.c"),
           Extra("EMAILBX", kGet, ""),
       }},
      {"NS_RDATA_MX",
       false,
       Maker<NS_RDATA_MX>(),
       {
           Extra("Reference", kPut, kRef),
           {"PREFERENCE", kGet, I16(0)},
           {"PREFERENCE", kPut, 10},
           {"EXCHANGE", kGet, ""},
           {"EXCHANGE", kPut, "m"},
           {"Raw", kGet, Bytes({0, 10, 1, "m", 0})},
           {"Raw", kPut, Bytes({0, 5, 0xC0, 0x0C})},
           {"Reference", kPut, kRef2},
           {"Reference", kGet, kRef2},
           Extra("PREFERENCE", kGet, I16(5)),
           Extra("EXCHANGE", kGet, "ab.c"),
       }},
      {"NS_RDATA_SOA",
       false,
       Maker<NS_RDATA_SOA>(),
       {
           Extra("Reference", kPut, kRef),
           {"MNAME", kGet, ""},
           {"MNAME", kPut, "m"},
           {"RNAME", kGet, ""},
           {"RNAME", kPut, "r"},
           {"SERIAL", kGet, I32(0)},
           {"SERIAL", kPut, 1},
           {"REFRESH", kGet, I32(0)},
           {"REFRESH", kPut, 2},
           {"RETRY", kGet, I32(0)},
           {"RETRY", kPut, 3},
           {"EXPIRE", kGet, I32(0)},
           {"EXPIRE", kPut, 4},
           {"MINIMUM", kGet, I32(0)},
           {"MINIMUM", kPut, 5},
           {"Raw", kGet, Bytes({1, "m", 0, 1, "r", 0, 0, 0, 0, 1, 0, 0, 0,
                                2, 0,   0, 0, 3,   0, 0, 0, 4, 0, 0, 0, 5})},
           {"Raw", kPut, Bytes({0xC0, 0x0C, 0, 0, 0, 0, 9})},
           {"Reference", kPut, kRef2},
           {"Reference", kGet, kRef2},
           Extra("MNAME", kGet, "ab.c"),
           Extra("RNAME", kGet, ""),
           Extra("SERIAL", kGet, I32(9)),
           Extra("MINIMUM", kGet, I32(0)),
       }},
      {"NS_RDATA_HINFO",
       true,
       Maker<NS_RDATA_HINFO>(),
       {
           Extra("Reference", kPut, "r"),
           {"CPU", kGet, ""},
           {"CPU", kPut, "c"},
           {"OS", kGet, ""},
           {"OS", kPut, "o"},
           {"Raw", kGet, Bytes({1, "c", 1, "o"})},
           {"Raw", kPut, Bytes({2, "xy", 1, "z"})},
           {"Reference", kPut, "r2"},
           {"Reference", kGet, "r2"},
           Extra("CPU", kGet, "xy"),
           Extra("OS", kGet, "z"),
       }},
      {"NS_ResourceRecord",
       false,
       Maker<NS_ResourceRecord>(),
       {
           // The owner name decoded below points into the message.
           Extra("Reference", kPut, kRef),
           {"NAME", kGet, ""},
           {"NAME", kPut, "n"},
           {"R_TYPE", kGet, I16(1)},
           {"R_TYPE", kPut, 2},
           {"R_CLASS", kGet, I16(1)},
           {"R_CLASS", kPut, 3},
           {"TTL", kGet, I32(0)},
           {"TTL", kPut, 4},
           {"RDLENGTH", kGet, I16(0)},
           {"RDLENGTH", kPut, 5},
           {"RDATA", kGet, nullptr},
           {"RDATA", kPut, some_object},
           Extra("RDATA", kGet, some_object),
           Extra("NAME", kGet, "n"),
           Extra("R_TYPE", kGet, I16(2)),
           Extra("R_CLASS", kGet, I16(3)),
           Extra("TTL", kGet, I32(4)),
           Extra("RDLENGTH", kGet, I16(5)),
           {"Raw", kGet, ""},
           // A TXT record, which ends decoding before the record data: RDATA is released.
           {"Raw", kPut, Bytes({0xC0, 0x0C, 0, 16, 0, 1, 0, 0, 0, 6, 0, 1, 0})},
           {"Reference", kPut, kRef},
           Extra("Raw", kGet, Bytes({0xC0, 0x0C, 0, 16, 0, 1, 0, 0, 0, 6, 0, 1, 0})),
           Extra("R_TYPE", kGet, I16(16)),
           Extra("RDATA", kGet, nullptr),
           Extra("NAME", kGet, "ab.c"),
       }},
  };
}

TEST(RecordDataDispatchTest, EveryMemberIsReachedByNameInSlotOrder) {
  // Keeps views, not copies, beyond the life of the objects in the loop, so the id text must
  // outlive the object whose type information supplied it.
  std::set<std::string_view> ids;
  for (const ClassWalk& walk : Walks()) {
    ObjectRef o = walk.make();
    const TypeInfo& info = o->Type();
    EXPECT_EQ(info.class_name, walk.class_name);
    EXPECT_EQ(info.interface_name, std::string("_") + walk.class_name);
    EXPECT_EQ(info.creatable, walk.creatable) << walk.class_name;
    ids.insert(info.class_id);
    ids.insert(info.interface_id);

    std::size_t slot = 0;
    for (const Step& step : walk.steps) {
      std::string where = std::string(walk.class_name) + "." + step.name;
      if (step.slot) {
        // Must come before the lookups below, which would index past the end if a walk had more
        // slot steps than the class has members.
        ASSERT_LT(slot, info.members.size()) << where;
        EXPECT_EQ(info.members[slot].name, step.name) << where << " at slot " << slot;
        EXPECT_EQ(info.members[slot].kind, step.kind) << where << " at slot " << slot;
        ++slot;
      }
      // Names match whatever their letter case.
      std::string name = step.name;
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF, and char may be signed.
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (step.kind == kGet) {
        Value got = o->Get(name);
        // Text goes through Hex so that a mismatch in binary Raw data prints readably; other
        // values, such as numbers and object references, are compared directly.
        if (got.IsText() && step.value.IsText()) {
          EXPECT_EQ(Hex(got.ToText()), Hex(step.value.ToText())) << where;
        } else {
          EXPECT_EQ(got, step.value) << where;
        }
      } else {
        // Nothing is checked at the write itself. Its effect shows in a later Get, and an error
        // thrown here fails the test.
        o->Put(name, step.value);
      }
    }
    // Catches the opposite mismatch to the check inside the loop: a member added to the class
    // without a step in its walk.
    EXPECT_EQ(slot, info.members.size()) << walk.class_name << ": members not walked";
    EXPECT_EQ(ErrorOf([&] { o->Get("NoSuchMember"); }), 438);
  }
  // The set drops duplicates, so two ids shared anywhere, even between a class and an interface,
  // make it smaller than two per walk. The 14 walks need 28 different ids.
  EXPECT_EQ(ids.size(), 2 * Walks().size()) << "class and interface ids must all differ";
}

TEST(RecordDataDispatchTest, OnlyHinfoIsCreatableByName) {
  EXPECT_EQ(CreateObject("Corvane.NS_RDATA_HINFO")->Type().class_name, "NS_RDATA_HINFO");
  // The last entry is the one creatable class without its library prefix: the bare name is refused
  // like the others.
  for (const char* refused :
       {"Corvane.NS_RDATA_A", "Corvane.NS_RDATA_PTR", "Corvane.NS_RDATA_SOA", "Corvane.NS_RDATA_MX",
        "Corvane.NS_ResourceRecord", "NS_RDATA_HINFO"}) {
    try {
      CreateObject(refused);
      ADD_FAILURE() << refused << " was created";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), 429) << refused;
      // The message has to contain the requested name, so a caller can tell which creation failed.
      EXPECT_NE(e.description().find(refused), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace corvane
