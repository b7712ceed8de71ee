/*
 * Checks a question's conversion between its three fields and its bytes: an encoded name followed
 * by two 16-bit numbers. Tests compose, decode with and without a reference for compressed names,
 * and compare the whole state after a failure. The reference has to be set before Raw is written,
 * because pointers are resolved during that write. The last tests reach the members by name and
 * append a question to a header in one buffer.
 */
#include "corvane/codec/ns_question.h"

#include <gtest/gtest.h>

#include "corvane/codec/ns_message_header.h"
#include "corvane/library/registry.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::Hex;

// Holds the decoded fields as one comparable value, so a single check shows which of them a failed
// decode has already replaced.
struct QuestionState {
  std::string name;
  std::int16_t type;
  std::int16_t cls;
  bool operator==(const QuestionState&) const = default;
};

QuestionState StateOf(const NS_Question& q) { return {q.QNAME(), q.QTYPE(), q.QCLASS()}; }

TEST(QuestionTest, Composes) {
  struct Case {
    QuestionState fields;
    std::string raw;
  };
  const Case cases[] = {
      {{"", 0, 0}, Bytes({0, 0, 0, 0, 0})},
      {{"ab.cde", 1, 1}, Bytes({2, "ab", 3, "cde", 0, 0x00, 0x01, 0x00, 0x01})},
      {{"ab.cde.", 1, 1}, Bytes({2, "ab", 3, "cde", 0, 0, 0x00, 0x01, 0x00, 0x01})},
      {{"x", 255, -1}, Bytes({1, "x", 0, 0x00, 0xFF, 0xFF, 0xFF})},
      {{"x", -1, 0}, Bytes({1, "x", 0, 0xFF, 0xFF, 0, 0})},
      // The question's name has no length limit of its own; a 64-character label keeps its byte.
      {{std::string(64, 'a'), 1, 1}, Bytes({64}) + std::string(64, 'a') + Bytes({0, 0, 1, 0, 1})},
  };
  for (const Case& c : cases) {
    NS_Question q;
    q.QNAME(c.fields.name);
    q.QTYPE(c.fields.type);
    q.QCLASS(c.fields.cls);
    EXPECT_EQ(Hex(q.Raw()), Hex(c.raw));
  }
  NS_Question q;
  // The setter accepts the 256-character label; the error comes when Raw is composed, since a
  // label's length has to fit in one byte.
  q.QNAME("a." + std::string(256, 'b'));
  EXPECT_EQ(ErrorOf([&] { q.Raw(); }), 5);
}

TEST(QuestionTest, Decodes) {
  const std::string ref = test::ReferenceWithAt12(Bytes({2, "ab", 3, "cde", 0}));
  struct Case {
    std::string reference;
    std::string raw;
    QuestionState expected;
  };
  // The pointer 0xC0 0x0C means offset 12, where the reference holds ab.cde. Missing number bytes
  // read as 0, and a lone byte counts as its own value, 2 and not 512. Empty input is no error
  // here: it clears the fields.
  const Case cases[] = {
      {"", Bytes({2, "ab", 3, "cde", 0, 0x00, 0x0C, 0x00, 0x01}), {"ab.cde", 12, 1}},
      {ref, Bytes({2, "ab", 3, "cde", 0, 0x00, 0x0C, 0x00, 0x01}), {"ab.cde", 12, 1}},
      {ref, Bytes({0xC0, 0x0C, 0x00, 0x01, 0x00, 0x01}), {"ab.cde", 1, 1}},
      {ref, Bytes({1, "x", 0xC0, 0x0C, 0x00, 0x10, 0x00, 0x03, 0xAA}), {"x.ab.cde", 16, 3}},
      {"", Bytes({1, "x", 0, 0x00, 0x01}), {"x", 1, 0}},        // class missing
      {"", Bytes({1, "x", 0, 0x00, 0x01, 0x02}), {"x", 1, 2}},  // lone class byte
      {"", Bytes({1, "x", 0}), {"x", 0, 0}},
      {"", Bytes({0, 0x7F, 0xFF, 0, 1}), {"", 32767, 1}},
      {"", "", {"", 0, 0}},
  };
  for (const Case& c : cases) {
    NS_Question q;
    // Old values differ from the expected results, so a field that decoding skipped would show.
    q.QNAME("old");
    q.QTYPE(5);
    q.QCLASS(5);
    q.Reference(c.reference);
    q.Raw(c.raw);
    EXPECT_EQ(StateOf(q), c.expected) << Hex(c.raw);
  }
}

TEST(QuestionTest, DecodingFailuresKeepTheStateOfTheFailingStep) {
  const QuestionState old{"old", 5, 5};
  struct Case {
    std::string reference;
    std::string raw;
    int error;
    QuestionState after;
  };
  // Decoding stores the name, then the type, then the class, and stops at the first failure.
  // Numbers above 32767 raise error 6, so a class of -1, which composes as FF FF, cannot be read
  // back.
  const Case cases[] = {
      {"", Bytes({0xC0, 0x0C, 0x00, 0x01, 0x00, 0x01}), 5, old},  // pointer, no reference
      {std::string(12, '\0'), Bytes({0xC0, 0x0C, 0, 1, 0, 1}), 5, old},
      {"", Bytes({2, "ab"}), 5, old},
      {"", Bytes({1, "x", 0, 0x80, 0x00, 0x00, 0x01}), 6, {"x", 5, 5}},
      {"", Bytes({1, "x", 0, 0x00, 0x01, 0xFF, 0xFF}), 6, {"x", 1, 5}},
  };
  for (const Case& c : cases) {
    NS_Question q;
    q.QNAME(old.name);
    q.QTYPE(old.type);
    q.QCLASS(old.cls);
    q.Reference(c.reference);
    EXPECT_EQ(ErrorOf([&] { q.Raw(c.raw); }), c.error) << Hex(c.raw);
    EXPECT_EQ(StateOf(q), c.after) << Hex(c.raw);
  }
}

TEST(QuestionTest, DispatchByNameInSlotOrder) {
  const auto& info = NS_Question::TypeInformation();
  const std::pair<const char*, MemberKind> slots[] = {
      {"QNAME", MemberKind::PropertyGet},     {"QNAME", MemberKind::PropertyPut},
      {"QTYPE", MemberKind::PropertyGet},     {"QTYPE", MemberKind::PropertyPut},
      {"QCLASS", MemberKind::PropertyGet},    {"QCLASS", MemberKind::PropertyPut},
      {"Reference", MemberKind::PropertyPut}, {"Raw", MemberKind::PropertyGet},
      {"Raw", MemberKind::PropertyPut},
  };
  // Stops the test on a different member count, because the loop below indexes both lists by the
  // same position.
  ASSERT_EQ(info.members.size(), std::size(slots));
  for (std::size_t i = 0; i < std::size(slots); ++i) {
    EXPECT_EQ(info.members[i].name, slots[i].first) << i;
    EXPECT_EQ(info.members[i].kind, slots[i].second) << i;
  }
  EXPECT_EQ(info.interface_name, "_NS_Question");

  auto q = std::make_shared<NS_Question>();
  q->Put("qtype", 12);
  EXPECT_EQ(q->Get("QTYPE"), Value(std::int16_t{12}));
  q->Put("QName", "ab.cde");
  q->Put("QCLASS", 1);
  EXPECT_EQ(Hex(q->Get("RAW").ToText()), Hex(Bytes({2, "ab", 3, "cde", 0, 0, 12, 0, 1})));
  // The write replaces the reference, so the pointer in the next line finds z at offset 12 and the
  // old name ab.cde gives way.
  q->Put("reference", test::ReferenceWithAt12(Bytes({1, "z", 0})));
  q->Put("Raw", Bytes({0xC0, 0x0C, 0, 2, 0, 1}));
  EXPECT_EQ(q->Get("qname"), Value("z"));
  EXPECT_EQ(ErrorOf([&] { q->Get("Nope"); }), 438);
  EXPECT_EQ(ErrorOf([&] { q->Get("Reference"); }), 438);  // write-only
  EXPECT_EQ(ErrorOf([&] { q->Put("QTYPE", 32768); }), 6);
  // Neither message class can be created by callers.
  EXPECT_EQ(ErrorOf([] { CreateObject("Corvane.NS_Question"); }), 429);
  EXPECT_EQ(ErrorOf([] { CreateObject("Corvane.NS_MessageHeader"); }), 429);
}

// A query is composed into one buffer: the header's bytes, then the question's; a name that
// cannot be encoded leaves the buffer as it was.
TEST(QuestionTest, AppendsToAMessageBeingComposed) {
  NS_MessageHeader h;
  h.ID(4660);
  h.QDCOUNT(1);
  NS_Question q;
  q.QNAME("ab.cde");
  q.QTYPE(1);
  q.QCLASS(1);
  std::string wire;
  h.AppendRaw(wire);
  q.AppendRaw(wire);
  EXPECT_EQ(Hex(wire), Hex(h.Raw() + q.Raw()));

  // The label ok can be encoded before the long one fails, so bytes written to the buffer too
  // early would show up.
  q.QNAME("ok." + std::string(256, 'x'));
  EXPECT_EQ(ErrorOf([&] { q.AppendRaw(wire); }), 5);
  // The question's bytes are spelled out because q.Raw() would now fail on the new name.
  EXPECT_EQ(Hex(wire), Hex(h.Raw() + Bytes({2, "ab", 3, "cde", 0, 0, 1, 0, 1})));
}

}  // namespace
}  // namespace corvane
