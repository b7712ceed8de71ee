// NSLookup's NameEscapes: a host name criteria read with dig's escapes, so that a label may hold
// a dot or any byte; the question that goes out carries those labels and the answer is checked
// against it. Off, as at creation, the criteria is the library's dotted text as it always was.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/dns_responder.h"
#include "support/errors.h"

namespace corvane {
namespace {

using namespace std::string_literals;
using test::DnsResponder;
using test::ScriptedReply;
namespace dns = test::dns;

constexpr std::size_t kHeaderLength = 12;
constexpr std::uint16_t kTypeA = 1, kTypePTR = 12, kTypeTXT = 16;

// Answers every query with one A record owned by its question's name.
DnsResponder AddressResponder() {
  return DnsResponder([](std::string_view q) {
    dns::Sections s;
    s.answer.push_back(dns::ARecord(dns::kQuestionName, "192.0.2.1"));
    return std::vector<ScriptedReply>{{dns::AnswerTo(q, s)}};
  });
}

void AimAt(NSLookup& ns, const DnsResponder& responder) {
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(responder.Port());
  ns.Timeout(30);  // only a fault waits this long
}

// The question section of a query: the name in wire form, type and class.
std::string QuestionOf(std::string_view query) { return std::string(query.substr(kHeaderLength)); }

// A name in wire form from its labels, which may hold any byte.
std::string Labels(std::initializer_list<std::string> labels) {
  std::string wire;
  for (const std::string& label : labels) wire += static_cast<char>(label.size()) + label;
  return wire + '\0';
}

std::string Question(std::string_view wire_name, std::uint16_t type, std::uint16_t klass = 1) {
  return std::string(wire_name) + dns::Word16(type) + dns::Word16(klass);
}

TEST(NSLookupNameEscapesTest, IsOffAtCreationAndReadsBackWhatIsWritten) {
  NSLookup ns;
  EXPECT_FALSE(ns.NameEscapes());
  ns.NameEscapes(true);
  EXPECT_TRUE(ns.NameEscapes());
  ns.NameEscapes("False");
  EXPECT_FALSE(ns.NameEscapes());
  EXPECT_EQ(test::ErrorOf([&] { ns.NameEscapes("maybe"); }), 13);
  EXPECT_FALSE(ns.NameEscapes());
}

TEST(NSLookupNameEscapesTest, ObjectModeAsksTheLabelsTheEscapesSpell) {
  struct Case {
    const char* criteria;
    std::string wire_name;
  };
  const Case cases[] = {
      {R"(a\.b.test)", Labels({"a.b", "test"})},
      {R"(back\\slash.test)", Labels({R"(back\slash)", "test"})},
      {R"(\000\255\046.test)", Labels({"\0\xff."s, "test"})},
      {R"(\(x\).test)", Labels({"(x)", "test"})},
      {"www.corvane.test.", Labels({"www", "corvane", "test"})},  // one final dot
      {R"(tail\..)", Labels({"tail."})},  // an escaped dot, then the final one
      {".", Labels({})},                  // the root
      {"", Labels({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criteria);
    DnsResponder responder = AddressResponder();
    NSLookup ns;
    AimAt(ns, responder);
    ns.SimpleResults(false);
    ns.QueryType(kTypeTXT);
    ns.NameEscapes(true);
    // The answer repeats the question sent, so it passes the answer checks.
    ASSERT_TRUE(ns.Query(c.criteria));
    const std::vector<test::ReceivedQuery> queries = responder.Queries();
    ASSERT_EQ(queries.size(), 1U);
    EXPECT_EQ(QuestionOf(queries[0].bytes), Question(c.wire_name, kTypeTXT));
    const auto records = std::dynamic_pointer_cast<Collection>(ns.Result().ToObject());
    ASSERT_TRUE(records);
    EXPECT_EQ(records->Count(), 1);
  }
}

TEST(NSLookupNameEscapesTest, SimpleModeStillAsksAddressesAsTheirPtr) {
  struct Case {
    const char* criteria;
    std::string wire_name;
    std::uint16_t type;
  };
  const Case cases[] = {
      {"192.0.2.1", dns::Name("1.2.0.192.in-addr.arpa"), kTypePTR},
      {R"(a\.b.test)", Labels({"a.b", "test"}), kTypeA},
      {R"(\049.2.3.4)", Labels({"1", "2", "3", "4"}), kTypeA},  // no address as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criteria);
    DnsResponder responder = AddressResponder();
    NSLookup ns;
    AimAt(ns, responder);
    ns.NameEscapes(true);
    ASSERT_TRUE(ns.Query(c.criteria));
    const std::vector<test::ReceivedQuery> queries = responder.Queries();
    ASSERT_EQ(queries.size(), 1U);
    EXPECT_EQ(QuestionOf(queries[0].bytes), Question(c.wire_name, c.type));
  }
}

TEST(NSLookupNameEscapesTest, OffTheBackslashIsAByteOfItsLabel) {
  // The library's dotted text, as at creation: every dot ends a label, escapes or not.
  for (const bool simple : {true, false}) {
    SCOPED_TRACE(simple ? "simple" : "object");
    DnsResponder responder = AddressResponder();
    NSLookup ns;
    AimAt(ns, responder);
    ns.SimpleResults(simple);
    ASSERT_TRUE(ns.Query(R"(a\.b.test.)"));
    const std::vector<test::ReceivedQuery> queries = responder.Queries();
    ASSERT_EQ(queries.size(), 1U);
    EXPECT_EQ(queries[0].bytes.size(), kHeaderLength + QuestionOf(queries[0].bytes).size());
    EXPECT_EQ(QuestionOf(queries[0].bytes), Question(Labels({R"(a\)", "b", "test"}), kTypeA));
  }
}

TEST(NSLookupNameEscapesTest, TextThatIsNoNameIsRefusedBeforeAnythingIsSent) {
  const std::string cases[] = {
      "a..b.test",
      ".a.test",
      R"(\256.test)",
      R"(\12.test)",
      R"(end\)",
      std::string(64, 'x') + ".test",
      // 255 bytes in wire form are the most a name may take.
      std::string(63, 'x') + "." + std::string(63, 'x') + "." + std::string(63, 'x') + "." +
          std::string(62, 'x') + ".x",
  };
  for (const std::string& criteria : cases) {
    SCOPED_TRACE(criteria);
    for (const bool simple : {true, false}) {
      DnsResponder responder = AddressResponder();
      NSLookup ns;
      AimAt(ns, responder);
      ns.SimpleResults(simple);
      ns.NameEscapes(true);
      test::ExpectError([&] { ns.Query(criteria); }, 5, "Invalid procedure call or argument");
      EXPECT_TRUE(responder.Queries().empty());
    }
  }
}

}  // namespace
}  // namespace corvane
