#include "corvane/resolver/message_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/resolver/errors.h"
#include "fixtures/dns_responder.h"
#include "support/errors.h"

namespace corvane {
namespace {

using namespace test::dns;

TEST(MessageDecoderTest, TakesTheWholeMessageApart) {
  // Two questions (no server sends that, but the format allows it), the second compressed against
  // the first, and a record in each section, their names compressed against the questions.
  const std::string message = Header(0xBEEF, kFlagQR | kFlagAA, 2, 1, 1, 1) +
                              Question("www.corvane.test", 1) + std::string("\x04mail\xC0\x10", 7) +
                              Word16(15) + Word16(3) + ARecord("\xC0\x0C", "192.0.2.7", 300) +
                              Record("\xC0\x0C", 2, 1, 60, Name("ns1.corvane.test")) +
                              Record("\xC0\x22", 15, 1, 60, Word16(10) + Name("mx.corvane.test"));
  const TextRef bytes = std::make_shared<const std::string>(message);
  const DecodedMessage m = DecodeMessage(bytes);

  EXPECT_EQ(static_cast<std::uint16_t>(m.header->ID()), 0xBEEF);
  EXPECT_TRUE(m.header->QR());
  EXPECT_EQ(m.header->QDCOUNT(), 2);
  ASSERT_EQ(m.questions.size(), 2u);
  EXPECT_EQ(m.questions[0]->QNAME(), "www.corvane.test");
  EXPECT_EQ(m.questions[0]->QTYPE(), 1);
  EXPECT_EQ(m.questions[1]->QNAME(), "mail.corvane.test");
  EXPECT_EQ(m.questions[1]->QTYPE(), 15);
  EXPECT_EQ(m.questions[1]->QCLASS(), 3);

  ASSERT_EQ(m.answer.size(), 1u);
  ASSERT_EQ(m.authority.size(), 1u);
  ASSERT_EQ(m.additional.size(), 1u);
  EXPECT_EQ(m.answer[0]->NAME(), "www.corvane.test");
  EXPECT_EQ(m.answer[0]->TTL(), 300);
  const auto a = std::dynamic_pointer_cast<NS_RDATA_A>(m.answer[0]->RDATA().ToObject());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ADDRESS(), "192.0.2.7");
  EXPECT_EQ(m.authority[0]->R_TYPE(), 2);
  EXPECT_EQ(m.additional[0]->NAME(), "mail.corvane.test");
  const auto mx = std::dynamic_pointer_cast<NS_RDATA_MX>(m.additional[0]->RDATA().ToObject());
  ASSERT_TRUE(mx);
  EXPECT_EQ(mx->EXCHANGE(), "mx.corvane.test");

  // The simple form is the resolver's simple result for the same bytes; a copy decodes alike.
  EXPECT_EQ(DecodeSimpleResult(bytes), "192.0.2.7");
  EXPECT_EQ(DecodeMessage(std::string_view(message)).answer[0]->NAME(), "www.corvane.test");
}

TEST(MessageDecoderTest, AnEmptyAnswerHasItsHeaderAndQuestion) {
  const std::string message = Header(7, kFlagQR | 3, 1, 0, 0, 0) + Question("gone.corvane.test", 1);
  const DecodedMessage m = DecodeMessage(std::string_view(message));
  EXPECT_EQ(m.header->RCODE(), 3);
  ASSERT_EQ(m.questions.size(), 1u);
  EXPECT_EQ(m.questions[0]->QNAME(), "gone.corvane.test");
  EXPECT_TRUE(m.answer.empty() && m.authority.empty() && m.additional.empty());
  EXPECT_EQ(DecodeSimpleResult(std::string_view(message)), "Non-existent domain");
}

TEST(MessageDecoderTest, AQuestionCutShortIsAShortMessage) {
  const std::string question = Question("www.corvane.test", 1);
  const std::string message =
      Header(7, kFlagQR, 1, 0, 0, 0) + question.substr(0, question.size() - 2);
  EXPECT_EQ(test::DescriptionOf([&] { DecodeMessage(std::string_view(message)); }),
            errors::kMessageTooShort.description);
  EXPECT_EQ(test::DescriptionOf([&] { DecodeMessage(std::string_view("\x12\x34")); }),
            "Invalid procedure call or argument");
}

}  // namespace
}  // namespace corvane
