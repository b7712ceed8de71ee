// NSLookup with EDNS(0): the OPT record in the query, an answer larger than 512 bytes in one
// datagram, the DO bit bringing a signed zone's signatures, and a server without EDNS asked once
// more without OPT.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/resolver/ns_lookup.h"
#include "fixtures/dns_responder.h"
#include "fixtures/knot_suite.h"
#include "support/errors.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::DnsResponder;
using test::ScriptedReply;
namespace dns = test::dns;

// A DNS header is six two-byte fields: identifier, flags and four counts. The question section
// therefore starts at offset 12.
constexpr std::size_t kHeaderLength = 12;
// The OPT record as the query carries it: the root, TYPE 41, the size, RCODE, version, flags and
// no data.
constexpr std::size_t kOptLength = 11;

// Reads two bytes, high byte first. The casts matter where char is signed: flag bytes 80 00 must
// give 0x8000, not a sign-extended value. The caller guarantees that at + 1 lies within s.
std::uint16_t Word16At(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) << 8 |
                                    static_cast<unsigned char>(s[at + 1]));
}

// The query without its OPT record, when it carries one (ARCOUNT 1, the record last).
std::string WithoutOpt(std::string_view query) {
  // Offset 10 is ARCOUNT, the last of the four header counts. Zero means no OPT record, so nothing
  // is cut.
  if (Word16At(query, 10) == 0) return std::string(query);
  // Cutting a fixed length is right only while the OPT record has no data and ends the message.
  std::string plain(query.substr(0, query.size() - kOptLength));
  // Byte 11 is the low half of ARCOUNT. With a count of 1 the high half is already zero, so
  // clearing this byte makes the count 0.
  plain[11] = 0;
  return plain;
}

dns::Sections Addresses(std::vector<const char*> addresses) {
  dns::Sections s;
  for (const char* a : addresses) s.answer.push_back(dns::ARecord(dns::kQuestionName, a));
  return s;
}

void AimAt(NSLookup& ns, const DnsResponder& responder) {
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(responder.Port());
}

TEST(NSLookupEdnsTest, TheQueryCarriesTheOptRecordAsAsked) {
  struct Case {
    std::int32_t size;
    bool dnssec_ok;
    std::uint16_t advertised;  // 0: no OPT record
    std::uint16_t flags;
  };
  // The last case leaves the size at 0 but sets DO: the flag needs an OPT record to travel in, so
  // one is sent with the default size. 0x8000 is DO, the top bit of the OPT flags.
  const Case cases[] = {
      {0, false, 0, 0},
      {1232, false, 1232, 0},
      {4096, true, 4096, 0x8000},
      {0, true, NSLookup::kDefaultEdnsSize, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.dnssec_ok ? " +do" : ""));
    DnsResponder responder([](std::string_view q) {
      return std::vector<ScriptedReply>{{dns::AnswerTo(WithoutOpt(q), Addresses({"192.0.2.1"}))}};
    });
    NSLookup ns;
    AimAt(ns, responder);
    ns.EdnsBufferSize(c.size);
    ns.DnssecOk(c.dnssec_ok);
    ASSERT_TRUE(ns.Query("www.corvane.test"));
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
    const std::vector<test::ReceivedQuery> queries = responder.Queries();
    ASSERT_EQ(queries.size(), 1u);
    const std::string& q = queries.front().bytes;
    // In wire form the name takes 18 bytes and type and class 4, so the query is 34 bytes long
    // without OPT and 45 with it.
    const std::string question = dns::Question("www.corvane.test", 1);
    if (c.advertised == 0) {
      EXPECT_EQ(q.size(), kHeaderLength + question.size());
      continue;
    }
    ASSERT_EQ(q.size(), kHeaderLength + question.size() + kOptLength);
    EXPECT_EQ(Word16At(q, 10), 1);  // ARCOUNT
    // Offsets within the record: 0 is the root name, 1 the type, 3 the class field that holds the
    // UDP size, 5 the extended RCODE and version, 7 the flags, 9 the data length.
    const std::string_view opt = std::string_view(q).substr(kHeaderLength + question.size());
    EXPECT_EQ(opt[0], '\0');
    EXPECT_EQ(Word16At(opt, 1), 41);
    EXPECT_EQ(Word16At(opt, 3), c.advertised);
    EXPECT_EQ(Word16At(opt, 7), c.flags);
  }
}

TEST(NSLookupEdnsTest, BufferSizesPastSixteenBitsOverflow) {
  NSLookup ns;
  // The size travels in an unsigned 16-bit field, so these are the nearest values outside 0 to
  // 65535.
  for (const std::int32_t size : {-1, 65536}) {
    test::ExpectError([&] { ns.EdnsBufferSize(size); }, errors::kOverflow.number,
                      errors::kOverflow.description);
  }
  // A refused value leaves the property as it was, here its initial 0.
  EXPECT_EQ(ns.EdnsBufferSize(), 0);
  ns.EdnsBufferSize(65535);
  EXPECT_EQ(ns.EdnsBufferSize(), 65535);
}

// A server from before EDNS: an OPT record is a format error to it (RFC 6891 7), told with or
// without the question, or a kind of query it does not implement.
TEST(NSLookupEdnsTest, AServerWithoutEdnsIsAskedOnceMoreWithoutOpt) {
  struct Case {
    const char* what;
    std::function<std::string(std::string_view query)> refusal;
  };
  // The RCODE is the low four bits of the flags word, hence kFlagQR | 1 for FORMERR. The first
  // refusal is a bare header with all four counts zero.
  const Case cases[] = {
      {"FORMERR without the question",
       [](std::string_view q) { return dns::Header(dns::IdOf(q), dns::kFlagQR | 1, 0, 0, 0, 0); }},
      {"FORMERR with the question",
       [](std::string_view q) {
         dns::Sections s;
         s.rcode = 1;
         return dns::AnswerTo(WithoutOpt(q), s);
       }},
      {"NOTIMP",
       [](std::string_view q) {
         dns::Sections s;
         s.rcode = 4;
         return dns::AnswerTo(WithoutOpt(q), s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DnsResponder responder([&](std::string_view q) {
      // Only the presence of OPT decides the reply, so the query with it is refused and the one
      // without it gets the address.
      const bool edns = Word16At(q, 10) != 0;
      return std::vector<ScriptedReply>{
          {edns ? c.refusal(q) : dns::AnswerTo(q, Addresses({"192.0.2.5"}))}};
    });
    // Both modes ask the same responder, whose log then holds four queries: a refused one and its
    // retry for each mode.
    for (const bool simple : {true, false}) {
      NSLookup ns;
      AimAt(ns, responder);
      ns.SimpleResults(simple);
      ns.EdnsBufferSize(1232);
      // DO lives in the OPT record, so the retry has to give it up along with the size.
      ns.DnssecOk(true);
      ASSERT_TRUE(ns.Query("www.corvane.test"));
      if (simple) {
        EXPECT_EQ(ns.Result().ToText(), "192.0.2.5");
      }
      // The header must be that of the second answer; the first carried RCODE 1 or 4.
      EXPECT_EQ(ns.AnswerHeader()->RCODE(), 0);
      EXPECT_EQ(ns.AnswerHeader()->ARCOUNT(), 0);
    }
    const std::vector<test::ReceivedQuery> queries = responder.Queries();
    ASSERT_EQ(queries.size(), 4u);
    for (std::size_t i = 0; i < queries.size(); i += 2) {
      EXPECT_EQ(Word16At(queries[i].bytes, 10), 1);
      EXPECT_EQ(Word16At(queries[i + 1].bytes, 10), 0);
      // A fresh identifier, the same question.
      EXPECT_NE(dns::IdOf(queries[i].bytes), dns::IdOf(queries[i + 1].bytes));
      // Skipping the two identifier bytes, the retry must equal the first query with its OPT
      // record removed.
      EXPECT_EQ(WithoutOpt(queries[i].bytes).substr(2), queries[i + 1].bytes.substr(2));
    }
  }
}

TEST(NSLookupEdnsTest, ARetryThatIsNotAnsweredLeavesTheFirstAnswer) {
  DnsResponder responder([](std::string_view q) {
    // An empty list sends nothing, so the retry, recognised by its ARCOUNT of 0, waits in vain.
    if (Word16At(q, 10) == 0) return std::vector<ScriptedReply>{};
    dns::Sections s;
    s.rcode = 1;
    return std::vector<ScriptedReply>{{dns::AnswerTo(WithoutOpt(q), s)}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  ns.EdnsBufferSize(1232);
  // Keeps the wait for the silent retry to a second.
  ns.Timeout(1);
  // Query still succeeds: the FORMERR reply is an answer, and the unanswered retry does not turn
  // it into a timeout.
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(ns.AnswerHeader()->RCODE(), 1);
  EXPECT_EQ(ns.Result().ToText(), "Non-existent domain");
  EXPECT_EQ(responder.Queries().size(), 2u);
}

// With neither a buffer size nor DO set, the query has no OPT record to drop, so FORMERR brings no
// second query.
TEST(NSLookupEdnsTest, WithoutEdnsAFormatErrorIsTheAnswer) {
  DnsResponder responder([](std::string_view q) {
    dns::Sections s;
    s.rcode = 1;
    return std::vector<ScriptedReply>{{dns::AnswerTo(q, s)}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(ns.AnswerHeader()->RCODE(), 1);
  EXPECT_EQ(responder.Queries().size(), 1u);
}

class NSLookupEdnsKnotTest : public test::KnotSuite {
 protected:
  static void AimAtKnot(NSLookup& ns) {
    ns.Server(test::KnotServer::kAddress);
    ns.ServerPort(server_->Port());
  }
};

TEST_F(NSLookupEdnsKnotTest, SixtyAddressesComeInOneDatagram) {
  NSLookup ns;
  AimAtKnot(ns);
  ns.EdnsBufferSize(1232);
  ASSERT_TRUE(ns.Query("big.types.corvane.test"));
  std::string expected;
  for (int i = 1; i <= 60; ++i)
    expected += (i > 1 ? "," : "") + ("198.51.100." + std::to_string(i));
  EXPECT_EQ(ns.Result().ToText(), expected);
  // No TcpFallback: the whole answer was the datagram.
  EXPECT_FALSE(ns.AnswerTruncated());
  // Sixty A records with compressed owner names take 16 bytes each, 960 in all: too many for the
  // classic 512-byte limit, yet within the 1232 advertised.
  EXPECT_GT(ns.AnswerDatagram()->size(), 512u);
  EXPECT_LE(ns.AnswerDatagram()->size(), 1232u);
  EXPECT_EQ(ns.AnswerHeader()->ARCOUNT(), 1);  // the server's OPT record
}

TEST_F(NSLookupEdnsKnotTest, TheDoBitBringsTheSignatures) {
  // The RRSIG of the answer travels beside its address; without DO only the address comes.
  for (const bool dnssec_ok : {false, true}) {
    SCOPED_TRACE(dnssec_ok);
    NSLookup ns;
    AimAtKnot(ns);
    ns.EdnsBufferSize(1232);
    ns.DnssecOk(dnssec_ok);
    ASSERT_TRUE(ns.Query("sip.types.corvane.test"));
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.60");
    // ANCOUNT counts the RRSIG as well, while the simple result above stays the bare address in
    // both cases.
    EXPECT_EQ(ns.AnswerHeader()->ANCOUNT(), dnssec_ok ? 2 : 1);
  }
}

}  // namespace
}  // namespace corvane
