/*
 * Checks how HINFO record data turns two text fields into length-prefixed strings and back. The
 * tests write fields or raw bytes, then compare the hex of Raw or a snapshot that StateOf takes of
 * both fields. Raw works in both directions: read without an argument it composes, and given bytes
 * it decodes, which needs a non-empty Reference set beforehand. The last test drives the same
 * class through the registry and by property name.
 */
#include "corvane/codec/ns_rdata_hinfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvane/library/registry.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::DescriptionOf;
using test::ErrorOf;
using test::Hex;

struct HinfoState {
  std::string cpu;
  std::string os;
  bool operator==(const HinfoState&) const = default;
};

// Lets a failed EXPECT_EQ print the fields as text. It must stay in the namespace of HinfoState,
// or gtest's lookup would miss it.
std::ostream& operator<<(std::ostream& os, const HinfoState& s) {
  return os << "{" << s.cpu << ", " << s.os << "}";
}

HinfoState StateOf(const NS_RDATA_HINFO& h) { return {h.CPU(), h.OS()}; }

TEST(RDataHinfoTest, ComposesTwoCharacterStrings) {
  struct Case {
    HinfoState fields;
    std::string raw;
  };
  // Each string is one length byte plus its characters, so 255 is the longest a field can hold:
  // 255 times 'c' gets the prefix FF.
  const Case cases[] = {
      {{"", ""}, Bytes({0, 0})},
      {{"abc", "de"}, Bytes({3, "abc", 2, "de"})},
      {{std::string(255, 'c'), "\xff"}, Bytes({255}) + std::string(255, 'c') + Bytes({1, 0xFF})},
  };
  for (const Case& c : cases) {
    NS_RDATA_HINFO h;
    h.CPU(c.fields.cpu);
    h.OS(c.fields.os);
    EXPECT_EQ(Hex(h.Raw()), Hex(c.raw));
  }
}

TEST(RDataHinfoTest, Decodes) {
  struct Case {
    std::string raw;
    HinfoState expected;
  };
  const Case cases[] = {
      {Bytes({3, "abc", 2, "de"}), {"abc", "de"}},
      {Bytes({3, "abc", 2, "de", 7, "ignored"}), {"abc", "de"}},
      {Bytes({0, 0}), {"", ""}},
      {Bytes({3, "abc", 5, "de"}), {"abc", "de"}},  // OS cut short by the end of the bytes
      {Bytes({3, "abc", 0}), {"abc", ""}},
      {Bytes({0, 2, 0, 0}), {"", std::string(2, '\0')}},  // bytes are bytes
  };
  for (const Case& c : cases) {
    NS_RDATA_HINFO h;
    // Non-empty old values prove that both fields are overwritten: the bytes 0, 0 must give two
    // empty strings, not "old".
    h.CPU("old");
    h.OS("old");
    h.Reference("any");  // no names are decoded, but a reference is still required
    h.Raw(c.raw);
    EXPECT_EQ(StateOf(h), c.expected) << Hex(c.raw);
  }
}

TEST(RDataHinfoTest, DecodingFailuresKeepTheStateOfTheFailingStep) {
  const HinfoState old{"old.cpu", "old.os"};
  struct Case {
    std::string reference;
    std::string raw;
    std::optional<int> error;
    HinfoState after;
  };
  // The reference is checked before any field changes, and CPU is stored before OS is read. A
  // string cut short is accepted, but a missing length byte is error 5, so 3, "abc" alone stores
  // CPU and keeps the old OS.
  const Case cases[] = {
      {"", Bytes({3, "abc", 2, "de"}), 1, old},
      {"ref", "", 5, old},
      {"ref", Bytes({5, "ab"}), 5, {"ab", "old.os"}},  // no OS length byte after the short CPU
      {"ref", Bytes({3, "abc"}), 5, {"abc", "old.os"}},
  };
  for (const Case& c : cases) {
    NS_RDATA_HINFO h;
    h.CPU(old.cpu);
    h.OS(old.os);
    h.Reference(c.reference);
    EXPECT_EQ(ErrorOf([&] { h.Raw(c.raw); }), c.error) << Hex(c.raw);
    EXPECT_EQ(StateOf(h), c.after) << Hex(c.raw);
  }
}

TEST(RDataHinfoTest, CallersCreateItByName) {
  ObjectRef h = CreateObject("Corvane.NS_RDATA_HINFO");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Type().class_name, "NS_RDATA_HINFO");
  EXPECT_TRUE(h->Type().creatable);
  h->Put("CPU", "abc");
  h->Put("OS", "de");
  EXPECT_EQ(Hex(h->Get("Raw").ToText()), Hex(Bytes({3, "abc", 2, "de"})));
  // Reading is free, decoding waits for some non-empty reference.
  EXPECT_EQ(DescriptionOf([&] {
              h->Put("Raw", Bytes({1, "x", 1, "y"}));
            }),
            "Raw cannot be set until the reference property is set.");
  // An empty reference can be written but counts as none, so the next decode still fails with
  // error 1.
  h->Put("Reference", "");
  EXPECT_EQ(ErrorOf([&] { h->Put("Raw", Bytes({1, "x", 1, "y"})); }), 1);
  h->Put("Reference", "x");
  h->Put("Raw", Bytes({1, "x", 1, "y"}));
  EXPECT_EQ(h->Get("CPU"), Value("x"));
  EXPECT_EQ(h->Get("OS"), Value("y"));
  EXPECT_EQ(h->Get("Reference"), Value("x"));
  // Each call creates a new object.
  EXPECT_NE(CreateObject("corvane.ns_rdata_hinfo"), CreateObject("Corvane.NS_RDATA_HINFO"));
}

}  // namespace
}  // namespace corvane
