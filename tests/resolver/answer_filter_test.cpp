#include "corvane/resolver/internal/answer_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// Through replace(), which checks `at`: GCC's optimiser cannot see that an index into a string
// it does not know the size of is in range, and warns of a write past a small string's buffer.
std::string WithByte(std::string bytes, std::size_t at, int value) {
  bytes.replace(at, 1, 1, static_cast<char>(value));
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
      {"no question, REFUSED", dns::Header(0xBEEF, dns::kFlagQR | 5, 0, 0, 0, 0), true, true},
      // As NSD answers a query with EDNS in a class it serves nothing in.
      {"no question, REFUSED with OPT",
       dns::Header(0xBEEF, dns::kFlagQR | 5, 0, 0, 0, 1) + std::string("\0\0\x29\x04\xd0", 5) +
           std::string(6, '\0'),
       true, true},
      {"no question, REFUSED, OPT with bytes after it",
       dns::Header(0xBEEF, dns::kFlagQR | 5, 0, 0, 0, 1) + std::string("\0\0\x29\x04\xd0", 5) +
           std::string(7, '\0'),
       false, false},
      {"no question, REFUSED, an OPT record and an A record",
       dns::Header(0xBEEF, dns::kFlagQR | 5, 0, 0, 0, 2) + std::string("\0\0\x29\x04\xd0", 5) +
           std::string(6, '\0') + dns::ARecord(dns::Name("forged.test"), "6.6.6.6"),
       false, false},
      {"no question, NOERROR with OPT",
       dns::Header(0xBEEF, dns::kFlagQR, 0, 0, 0, 1) + std::string("\0\0\x29\x04\xd0", 5) +
           std::string(6, '\0'),
       false, false},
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

TEST(AnswerFilterTest, AnErrorAnswerWithoutAQuestionMustHoldNoRecords) {
  // Without the question, the identifier alone would vouch for whatever records came with it.
  const std::string forged = dns::ARecord(dns::Name("forged.test"), "6.6.6.6");
  struct Case {
    const char* what;
    std::uint16_t ancount, nscount, arcount;
  };
  const Case placements[] = {
      {"an answer record", 1, 0, 0},
      {"an authority record", 0, 1, 0},
      {"an additional record", 0, 0, 1},
  };
  for (std::uint16_t rcode : {1, 2, 3, 5, 9, 15}) {
    for (const Case& c : placements) {
      const std::string datagram =
          dns::Header(0xBEEF, static_cast<std::uint16_t>(dns::kFlagQR | rcode), 0, c.ancount,
                      c.nscount, c.arcount) +
          forged;
      // Simple mode never decodes the other sections, but their records are refused all the same.
      EXPECT_FALSE(IsAnswerTo(datagram, kQuery, true)) << c.what << ", RCODE " << rcode;
      EXPECT_FALSE(IsAnswerTo(datagram, kQuery, false)) << c.what << ", RCODE " << rcode;
    }
  }
}

TEST(AnswerFilterTest, TheOpcodeMustBeTheQuerys) {
  const std::string answer = dns::AnswerTo(kQuery, OneAddress());
  // OPCODE is bits 3-6 of the first flag byte: 1 IQUERY, 2 STATUS, 4 NOTIFY, 5 UPDATE, 15 unused.
  for (int opcode : {1, 2, 4, 5, 15}) {
    const std::string other = WithByte(answer, 2, (answer[2] & ~0x78) | opcode << 3);
    EXPECT_FALSE(IsAnswerTo(other, kQuery, true)) << opcode;
    EXPECT_FALSE(IsAnswerTo(other, kQuery, false)) << opcode;
    const std::string bare_error = dns::Header(
        0xBEEF, static_cast<std::uint16_t>(dns::kFlagQR | opcode << 11 | 5), 0, 0, 0, 0);
    EXPECT_FALSE(IsAnswerTo(bare_error, kQuery, true)) << opcode;
  }
  // The query's own OPCODE, 0, with every other flag bit set, is still taken.
  EXPECT_TRUE(IsAnswerTo(WithByte(answer, 2, 0x87), kQuery, true));
}

TEST(AnswerFilterTest, OnlyTheServersOwnAnswerIsToldAsMalformed) {
  const std::string answer = dns::AnswerTo(kQuery, OneAddress());
  const std::size_t rdlength = answer.size() - 6;  // the A record's RDLENGTH
  struct Case {
    const char* what;
    std::string datagram;
    const char* reason;  // nullptr: not told as malformed
  };
  const Case cases[] = {
      {"RDLENGTH past the end", WithByte(answer, rdlength + 1, 40),
       "Malformed DNS message: a record's RDLENGTH runs past the end of the message."},
      {"a record cut before its RDLENGTH", answer.substr(0, rdlength),
       "Malformed DNS message: a record is cut short before its RDLENGTH."},
      {"one record counted twice", WithByte(answer, 7, 2),
       "Malformed DNS message: a record's owner name is cut short or malformed."},
      {"a count past 32767", WithByte(answer, 10, 0x80),
       "Malformed DNS message: a section count above 32767."},
      // What a blind forger can send: the identifier, but not the question.
      {"another name", WithByte(WithByte(answer, rdlength + 1, 40), 14, 'x'), nullptr},
      {"another type", WithByte(WithByte(answer, rdlength + 1, 40), 31, 28), nullptr},
      {"no question", dns::Header(0xBEEF, dns::kFlagQR | 5, 0, 1, 0, 0), nullptr},
      {"another identifier", WithByte(WithByte(answer, rdlength + 1, 40), 1, 0xEE), nullptr},
      {"QR clear", WithByte(WithByte(answer, rdlength + 1, 40), 2, 0x01), nullptr},
      {"a whole answer", answer, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Error> malformed = MalformedAnswer(c.datagram, kQuery, false);
    ASSERT_EQ(malformed.has_value(), c.reason != nullptr) << c.what;
    if (c.reason == nullptr) continue;
    EXPECT_EQ(malformed->number(), 1) << c.what;
    EXPECT_EQ(malformed->description(), c.reason) << c.what;
    EXPECT_FALSE(IsAnswerTo(c.datagram, kQuery, false)) << c.what;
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
