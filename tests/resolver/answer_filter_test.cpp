#include "corvane/resolver/internal/answer_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "corvane/resolver/internal/query_message.h"
#include "fixtures/dns_responder.h"

namespace corvane::resolver {
namespace {

namespace dns = test::dns;

// The query the resolver sends for www.corvane.test, type A, identifier 0xBEEF.
const std::string kQuery = QueryMessage(0xBEEF, "www.corvane.test", true, 1, 1).Wire();

dns::Sections OneAddress() {
  dns::Sections s;
  s.answer.push_back(dns::ARecord(dns::kQuestionName, "192.0.2.1"));
  return s;
}

std::string WithByte(std::string bytes, std::size_t at, int value) {
  bytes[at] = static_cast<char>(value);
  return bytes;
}

TEST(AnswerFilterTest, TakesOnlyAResponseToTheQuestionAsked) {
  const std::string answer = dns::AnswerTo(kQuery, OneAddress());
  const std::string question = kQuery.substr(12);
  struct Case {
    const char* what;
    std::string datagram;
    bool simple_taken, object_taken;
  };
  const Case cases[] = {
      {"the answer", answer, true, true},
      {"the name in other letter case", WithByte(answer, 13, 'W'), true, true},
      {"another identifier", WithByte(answer, 1, 0xEE), false, false},
      {"QR clear", WithByte(answer, 2, 0x01), false, false},
      {"another name", WithByte(answer, 14, 'x'), false, false},
      {"a label length changed", WithByte(answer, 12, 2), false, false},
      {"another type", WithByte(answer, 31, 28), false, false},
      {"another class", WithByte(answer, 33, 3), false, false},
      {"shorter than a header", answer.substr(0, 11), false, false},
      {"the question cut short", answer.substr(0, 30), false, false},
      {"two questions", WithByte(answer, 5, 2), false, false},
      {"no question, RCODE 0", dns::Header(0xBEEF, dns::kFlagQR, 0, 0, 0, 0), false, false},
      {"no question, FORMERR", dns::Header(0xBEEF, dns::kFlagQR | 1, 0, 0, 0, 0), true, true},
      {"no question, REFUSED, a record",
       dns::Header(0xBEEF, dns::kFlagQR | 5, 0, 1, 0, 0) +
           dns::ARecord(dns::Name("x"), "192.0.2.1"),
       true, true},
      {"a count past 32767", WithByte(answer, 10, 0x80), false, false},
      {"a record cut short", answer.substr(0, answer.size() - 1), false, false},
      {"one record counted twice", WithByte(answer, 7, 2), false, false},
      // Only the sections decoded in the mode count: simple mode walks the answer section alone.
      {"a missing additional record", WithByte(answer, 11, 1), true, false},
      {"bytes after the last record", answer + "trailing", true, true},
      {"a record with zero-length data",
       dns::Header(0xBEEF, dns::kFlagQR, 1, 1, 0, 0) + question +
           dns::Record(dns::kQuestionName, 1, 1, 60, ""),
       true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAnswerTo(c.datagram, kQuery, true), c.simple_taken) << c.what;
    EXPECT_EQ(IsAnswerTo(c.datagram, kQuery, false), c.object_taken) << c.what;
  }
}

TEST(AnswerFilterTest, AMalformedQueryMatchesNothing) {
  // Found by fuzzing: a question whose label runs past its end was read beyond the query.
  const std::string malformed = kQuery.substr(0, 12) + "\x7C" + "orvane";
  EXPECT_FALSE(IsAnswerTo(dns::AnswerTo(kQuery, OneAddress()), malformed, true));
  EXPECT_FALSE(IsAnswerTo(dns::AnswerTo(kQuery, OneAddress()), kQuery.substr(0, 14), false));
}

}  // namespace
}  // namespace corvane::resolver
