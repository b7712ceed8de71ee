// EDNS(0) in the query: off by default, with the query's bytes exactly as they always were; on,
// an OPT record as dig writes it for the same options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/resolver/internal/query_message.h"
#include "fixtures/dig.h"
#include "fixtures/dns_responder.h"
#include "support/bytes.h"

namespace corvane::resolver {
namespace {

using test::Bytes;
using test::Hex;
namespace dns = test::dns;

constexpr std::int16_t kTypeA = 1, kTypeMX = 15, kClassIN = 1;

std::string WithEdns(std::uint16_t payload, bool dnssec_ok, const char* name = "www.corvane.test") {
  QueryMessage message(0x1234, name, false, kTypeA, kClassIN);
  message.Edns({payload, dnssec_ok});
  return message.Wire();
}

TEST(EdnsQueryTest, WithoutEdnsTheQueryIsTheHeaderAndTheQuestionAlone) {
  struct Case {
    const char* what;
    std::string wire;
    std::string expected;
  };
  const Case cases[] = {
      {"simple mode", QueryMessage(0x1234, "www.corvane.test", true, kTypeMX, kClassIN).Wire(),
       Bytes({0x12, 0x34,  0x01, 0x00,      0, 1,      0, 0, 0, 0, 0, 0,  //
              3,    "www", 7,    "corvane", 4, "test", 0, 0, 1, 0, 1})},
      {"object mode", QueryMessage(0xFFFF, "mail.corvane.test.", false, kTypeMX, 3).Wire(),
       Bytes({0xFF, 0xFF,   0x01, 0x00,      0, 1,      0, 0, 0,  0, 0, 0,  //
              4,    "mail", 7,    "corvane", 4, "test", 0, 0, 15, 0, 3})},
      {"a reverse name", QueryMessage(0, "192.0.2.1", true, kTypeA, kClassIN).Wire(),
       Bytes({0, 0,   0x01, 0x00, 0, 1,   0, 0,     0, 0,         0, 0,  //
              1, "1", 1,    "2",  1, "0", 3, "192", 7, "in-addr", 4, "arpa", 0, 0, 12, 0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Hex(c.wire), Hex(c.expected));
    EXPECT_EQ(HeaderAndQuestion(c.wire), c.wire);
  }
}

TEST(EdnsQueryTest, AnOptRecordFollowsTheQuestion) {
  const std::string plain = QueryMessage(0x1234, "www.corvane.test", false, kTypeA, 1).Wire();
  struct Case {
    std::uint16_t payload;
    bool dnssec_ok;
    std::string opt;
  };
  const Case cases[] = {
      {1232, false, Bytes({0, 0, 41, 0x04, 0xD0, 0, 0, 0x00, 0x00, 0, 0})},
      {1232, true, Bytes({0, 0, 41, 0x04, 0xD0, 0, 0, 0x80, 0x00, 0, 0})},
      {4096, true, Bytes({0, 0, 41, 0x10, 0x00, 0, 0, 0x80, 0x00, 0, 0})},
      {512, false, Bytes({0, 0, 41, 0x02, 0x00, 0, 0, 0x00, 0x00, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::string wire = WithEdns(c.payload, c.dnssec_ok);
    std::string expected = plain + c.opt;
    expected[11] = 1;  // ARCOUNT
    EXPECT_EQ(Hex(wire), Hex(expected));
    EXPECT_EQ(HeaderAndQuestion(wire), std::string_view(wire).substr(0, plain.size()));
  }
}

// dig, asked through a scripted server that keeps what it receives, for what it sends.
std::string DigQuery(const std::vector<std::string>& options) {
  test::DnsResponder responder([](std::string_view query) {
    return std::vector<test::ScriptedReply>{
        {dns::AnswerTo(HeaderAndQuestion(query), dns::Sections{}), {}, {}}};
  });
  std::vector<std::string> args = options;
  args.insert(args.end(), {"www.corvane.test", "A"});
  EXPECT_TRUE(test::RunDig(test::DnsResponder::kAddress, responder.Port(), args).has_value());
  const std::vector<test::ReceivedQuery> queries = responder.Queries();
  return queries.empty() ? std::string() : queries.front().bytes;
}

// Everything but the identifier, which each side draws.
std::string AfterIdentifier(const std::string& wire) { return Hex(wire.substr(2)); }

TEST(EdnsQueryTest, TheSameBytesAsDigSendsForTheSameOptions) {
  if (!test::DigInstalled()) GTEST_SKIP() << "dig is not installed (bind9-dnsutils)";
  struct Case {
    std::vector<std::string> dig_options;
    std::string ours;
  };
  // dig asks for authentic data and sends a cookie unless told not to; our queries do neither.
  const Case cases[] = {
      {{"+noedns", "+noadflag"},
       QueryMessage(0x1234, "www.corvane.test", false, kTypeA, kClassIN).Wire()},
      {{"+edns=0", "+bufsize=1232", "+dnssec", "+noadflag", "+nocookie"}, WithEdns(1232, true)},
      {{"+edns=0", "+bufsize=4096", "+noadflag", "+nocookie"}, WithEdns(4096, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dig_options[1]);
    const std::string theirs = DigQuery(c.dig_options);
    ASSERT_GE(theirs.size(), 12u);
    EXPECT_EQ(AfterIdentifier(theirs), AfterIdentifier(c.ours));
  }
}

TEST(EdnsQueryTest, TheOptRecordOfDigsOwnEdnsQuery) {
  if (!test::DigInstalled()) GTEST_SKIP() << "dig is not installed (bind9-dnsutils)";
  // As dig users type it: dig adds its cookie (option 10, 8 bytes for a client cookie) to the
  // record, which is otherwise ours byte for byte.
  const std::string theirs = DigQuery({"+edns=0", "+bufsize=1232", "+dnssec"});
  const std::string ours = WithEdns(1232, true);
  const std::size_t question_end = HeaderAndQuestion(ours).size();
  ASSERT_EQ(HeaderAndQuestion(theirs).size(), question_end);
  const std::string their_opt = theirs.substr(question_end);
  const std::string our_opt = ours.substr(question_end);
  constexpr std::size_t kBeforeLength = 9;  // owner, TYPE, CLASS, TTL
  EXPECT_EQ(Hex(their_opt.substr(0, kBeforeLength)), Hex(our_opt.substr(0, kBeforeLength)));
  EXPECT_EQ(Hex(their_opt.substr(kBeforeLength, 6)), Hex(Bytes({0, 12, 0, 10, 0, 8})));
  EXPECT_EQ(their_opt.size(), our_opt.size() + 12);
  EXPECT_EQ(theirs[11], ours[11]);  // ARCOUNT 1 on both
}

}  // namespace
}  // namespace corvane::resolver
