// The facts read from a whole message: every header field and flag, the full RCODE, the OPT
// record's EDNS facts and the first question, and what a short or malformed message gives.
#include "corvane/resolver/message_facts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fixtures/dns_responder.h"

namespace corvane {
namespace {

using namespace test::dns;

std::string Opt(std::uint16_t size, std::uint32_t ttl) {
  return Record(Name(""), 41, size, ttl, "");
}

TEST(MessageFactsTest, TheHeaderTheEdnsFactsAndTheQuestion) {
  // QR, OPCODE 2, AA, TC, RD / RA, Z, AD, CD, RCODE 5; the OPT record: extended RCODE 1,
  // version 0, DO, 4096 bytes, behind an answer record.
  const std::string message = Header(0xBEEF, 0x8000 | 2 << 11 | 0x0700 | 0x00F5, 1, 1, 0, 1) +
                              Question("a.test", 28, 3) + ARecord(kQuestionName, "192.0.2.1") +
                              Opt(4096, 0x01008000);
  const MessageFacts f = ReadMessageFacts(message);
  EXPECT_TRUE(f.has_header && f.sections_whole);
  EXPECT_EQ(f.id, 0xBEEF);
  EXPECT_TRUE(f.qr && f.aa && f.tc && f.rd && f.ra && f.z && f.ad && f.cd);
  EXPECT_EQ(f.opcode, 2);
  EXPECT_EQ(f.header_rcode, 5);
  EXPECT_EQ(f.rcode, 1 << 4 | 5);
  EXPECT_EQ((std::array{f.qdcount, f.ancount, f.nscount, f.arcount}),
            (std::array<std::uint16_t, 4>{1, 1, 0, 1}));
  ASSERT_TRUE(f.edns);
  EXPECT_EQ(f.edns->udp_size, 4096);
  EXPECT_EQ(f.edns->extended_rcode, 1);
  EXPECT_EQ(f.edns->version, 0);
  EXPECT_TRUE(f.edns->dnssec_ok);
  ASSERT_TRUE(f.question);
  EXPECT_EQ(f.question->name_at, 12U);
  EXPECT_EQ(f.question->name_end, 12U + Name("a.test").size());
  EXPECT_EQ(f.question->type, 28);
  EXPECT_EQ(f.question->klass, 3);
  // The header alone: the sections are not walked.
  const MessageFacts header = ReadHeaderFacts(message);
  EXPECT_EQ(header.rcode, 5);
  EXPECT_FALSE(header.edns || header.question || header.sections_whole);
}

TEST(MessageFactsTest, WhatCannotBeReadIsLeftOut) {
  const std::string query = Header(1, kFlagRD, 1, 0, 0, 0) + Question("a.test", 1);
  struct Case {
    const char* what;
    std::string message;
    bool has_header, edns, question, whole;
    int rcode;
  };
  const Case cases[] = {
      {"empty", "", false, false, false, false, 0},
      {"less than a header", "\1\2\x80", false, false, false, false, 0},
      {"a header with no sections", Header(1, kFlagQR | 3, 0, 0, 0, 0), true, false, false, true,
       3},
      {"counts past the data", Header(1, kFlagQR, 1, 5, 0, 0) + Question("a.test", 1), true, false,
       true, false, 0},
      {"a question cut short",
       (Header(1, kFlagQR, 1, 0, 0, 0) + Question("a.test", 1)).substr(0, 20), true, false, false,
       false, 0},
      {"an OPT record among the answers is none",
       AnswerTo(query, {.answer = {Opt(1232, 0x01000000)}}), true, false, true, true, 0},
      {"the first of two OPT records",
       AnswerTo(query, {.additional = {Opt(1232, 0x02000000), Opt(512, 0x01000000)}}), true, true,
       true, true, 32},
      {"an OPT record owned by another name is none",
       AnswerTo(query, {.additional = {Record(Name("x"), 41, 1232, 0x01000000, "")}}), true, false,
       true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MessageFacts f = ReadMessageFacts(c.message);
    EXPECT_EQ(f.has_header, c.has_header);
    EXPECT_EQ(f.edns.has_value(), c.edns);
    EXPECT_EQ(f.question.has_value(), c.question);
    EXPECT_EQ(f.sections_whole, c.whole);
    EXPECT_EQ(f.rcode, c.rcode);
  }
  EXPECT_TRUE(RefusesEdns(ReadMessageFacts(Header(1, kFlagQR | 1, 0, 0, 0, 0))));
  EXPECT_TRUE(RefusesEdns(ReadMessageFacts(Header(1, kFlagQR | 4, 0, 0, 0, 0))));
  // FORMERR's bits under extended ones are another code.
  EXPECT_FALSE(RefusesEdns(
      ReadMessageFacts(AnswerTo(query, {.additional = {Opt(1232, 0x01000000)}, .rcode = 1}))));
  EXPECT_FALSE(RefusesEdns(ReadMessageFacts("")));
}

}  // namespace
}  // namespace corvane
