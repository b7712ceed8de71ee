#include "corvane/resolver/message_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvane/codec/errors.h"
#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/table_rdata.h"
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

// The objects of a message are made together, yet each lives as long as it is held: what a
// caller keeps of a message reads as it did after the rest, and the message's bytes, are gone.
TEST(MessageDecoderTest, WhatACallerKeepsOutlivesTheRestOfTheMessage) {
  const std::string message = Header(9, kFlagQR, 1, 2, 0, 0) + Question("www.corvane.test", 15) +
                              Record("\xC0\x0C", 15, 1, 60, Word16(10) + Name("mx.corvane.test")) +
                              ARecord("\xC0\x0C", "192.0.2.8", 300);
  std::shared_ptr<NS_MessageHeader> header;
  std::shared_ptr<NS_ResourceRecord> address;
  ObjectRef exchange;
  {
    DecodedMessage m = DecodeMessage(std::string_view(message));
    header = m.header;
    address = m.answer[1];
    exchange = m.answer[0]->RDATA().ToObject();
  }
  EXPECT_EQ(header->ID(), 9);
  EXPECT_EQ(std::static_pointer_cast<NS_RDATA_MX>(exchange)->EXCHANGE(), "mx.corvane.test");
  EXPECT_EQ(address->NAME(), "www.corvane.test");
  const ObjectRef data = address->RDATA().ToObject();
  address.reset();
  EXPECT_EQ(std::static_pointer_cast<NS_RDATA_A>(data)->ADDRESS(), "192.0.2.8");
}

// The C++ readers that fill a caller's buffer give the texts the members give, and a record's
// data object is the one RDATA holds.
TEST(MessageDecoderTest, TextsAppendedToABufferAreTheMembersTexts) {
  const std::string message = Header(9, kFlagQR, 1, 2, 0, 0) + Question("www.corvane.test", 15) +
                              Record("\xC0\x0C", 15, 1, 60, Word16(10) + Name("mx.corvane.test")) +
                              Record(Name("a.b"), 6, 1, 60,
                                     Name("ns1.corvane.test") + "\x0ahostmaster\xC0\x10" +
                                         Word32(1) + Word32(2) + Word32(3) + Word32(4) + Word32(5));
  const DecodedMessage m = DecodeMessage(std::string_view(message));
  std::string out = "x";
  for (const auto& record : m.answer) {
    EXPECT_EQ(record->RDATAObject(), record->RDATA().ToObject().get());
    out.resize(1);
    record->AppendNAME(out);
    EXPECT_EQ(out, "x" + record->NAME());
  }
  const auto& mx = static_cast<const NS_RDATA_MX&>(*m.answer[0]->RDATAObject());
  out.resize(1);
  mx.AppendEXCHANGE(out);
  EXPECT_EQ(out, "xmx.corvane.test");
  const auto& soa = static_cast<const NS_RDATA_SOA&>(*m.answer[1]->RDATAObject());
  out.resize(1);
  soa.AppendMNAME(out);
  soa.AppendRNAME(out);
  EXPECT_EQ(out, "x" + soa.MNAME() + soa.RNAME());
  EXPECT_EQ(soa.RNAME(), "hostmaster.corvane.test");
}

// A record's name that ends in a pointer to the question's name counts that name against the
// decoding limit exactly as if it were written out: one character past the limit fails as too
// long to decode, one short of it reads and fails only as a NAME longer than 255 characters.
TEST(MessageDecoderTest, ANamePointingAtTheQuestionCountsItAgainstTheLimit) {
  // The question: three labels of 63 and one of 7, 200 counted (each label and its length).
  const std::string qname =
      std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + ".corvane";
  auto owner = [](std::size_t last) {
    std::string labels;
    for (int i = 0; i < 60; ++i) labels += std::string(1, '\x3F') + std::string(63, 'x');
    return labels + std::string(1, static_cast<char>(last)) + std::string(last, 'y') + "\xC0\x0C";
  };
  auto decode = [&](std::size_t last) {
    const std::string message =
        Header(1, kFlagQR, 1, 1, 0, 0) + Question(qname, 1) + ARecord(owner(last), "192.0.2.1", 60);
    return test::DescriptionOf([&] { DecodeMessage(std::string_view(message)); });
  };
  // 60 labels of 63 (3840), the last label and its length, and the question's 200: 4097 at most.
  EXPECT_EQ(decode(56), errors::kNAMETooLong.description);
  EXPECT_EQ(decode(57), errors::kDecodedNameTooLong.description);
}

// Simple mode's answers one by one are what its joined text lists, with where each PTR name
// stands; with every type, a record simple mode's classes would refuse (an MX preference past
// 32767) is stepped over.
TEST(MessageDecoderTest, SimpleAnswersAreTheSimpleTextOneByOne) {
  const std::string ptr_data = std::string("\3a.b\4test", 10) + std::string(1, '\0');
  const std::string message =
      Header(1, kFlagQR, 1, 4, 0, 0) + Question("x.test", 1) + ARecord("\xC0\x0C", "192.0.2.1") +
      Record("\xC0\x0C", 5, 1, 60, Name("y.test")) + Record("\xC0\x0C", 12, 1, 60, ptr_data) +
      Record("\xC0\x0C", 15, 1, 60, Word16(40000) + Name("mx.test"));
  const TextRef bytes = std::make_shared<const std::string>(message);
  const std::vector<SimpleAnswer> answers = DecodeSimpleAnswers(bytes, {.all_types = true});
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ((std::pair(answers[0].type, answers[0].text)),
            (std::pair<std::uint16_t, std::string>(1, "192.0.2.1")));
  EXPECT_EQ((std::pair(answers[1].type, answers[1].text)),
            (std::pair<std::uint16_t, std::string>(12, "a.b.test")));
  EXPECT_EQ(message.substr(answers[1].name_at, ptr_data.size()), ptr_data);
  // Without every type, the MX record is checked by its class, as NSLookup's simple mode checks it.
  EXPECT_THROW(DecodeSimpleAnswers(bytes), Error);
  EXPECT_THROW(DecodeSimpleResult(bytes), Error);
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

namespace corvane {
namespace {

using namespace test::dns;

// With every type on, nothing is left out and nothing that fits 16 bits overflows; off, the same
// bytes decode as they always have.
// A message's objects are made together in room sized for ordinary records; a message of
// larger ones (AAAA and SOA records here) needs more, and every record still reads as written.
TEST(MessageDecoderAllTypesTest, RecordsLargerThanOrdinaryAllDecode) {
  constexpr int kEach = 40;
  std::string records;
  for (int i = 0; i < kEach; ++i) {
    records += Record(
        "\xC0\x0C", 28, 1, 60,
        std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + static_cast<char>(i + 1));
    records += Record("\xC0\x0C", 6, 1, 60,
                      Name("ns.corvane.test") + Name("admin.corvane.test") + Word32(i) + Word32(1) +
                          Word32(2) + Word32(3) + Word32(4));
  }
  const std::string message =
      Header(1, kFlagQR, 1, 2 * kEach, 0, 0) + Question("x.corvane.test", 28) + records;
  const DecodedMessage m = DecodeMessage(message, DecodeOptions{.all_types = true});
  ASSERT_EQ(m.answer.size(), 2u * kEach);
  for (int i = 0; i < kEach; ++i) {
    char last[8];
    std::snprintf(last, sizeof last, "%x", i + 1);
    EXPECT_EQ(RecordDataText(*m.answer[2 * i]), std::string("2001:db8::") + last);
    const auto soa =
        std::dynamic_pointer_cast<NS_RDATA_SOA>(m.answer[2 * i + 1]->RDATA().ToObject());
    ASSERT_TRUE(soa);
    EXPECT_EQ(soa->SERIAL(), i);
    EXPECT_EQ(soa->RNAME(), "admin.corvane.test");
  }
}

TEST(MessageDecoderAllTypesTest, KeepsEveryRecordOfEverySection) {
  const std::string message =
      Header(1, kFlagQR, 1, 4, 1, 2) + Question("x.corvane.test", 28) +
      Record("\xC0\x0C", 28, 1, 60,
             std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x01") +
      Record("\xC0\x0C", 16, 1, 60, std::string("\x02hi\x00", 4)) +
      Record("\xC0\x0C", 10, 1, 60, std::string("\xC0\xFF\xEE", 3)) +
      Record("\xC0\x0C", 15, 1, 60, Word16(0x8001) + Name("mx.corvane.test")) +
      Record("\xC0\x0C", 0xFF00, 0x8001, 60, "\x05") +
      Record("\xC0\x0C", 1, 1, 60, std::string("\xC0\x00\x02\x01", 4)) +
      Record(std::string(1, '\0'), 41, 1232, 0x8000, "");
  const DecodedMessage every = DecodeMessage(message, DecodeOptions{.all_types = true});
  ASSERT_EQ(every.answer.size(), 4u);
  ASSERT_EQ(every.authority.size(), 1u);
  ASSERT_EQ(every.additional.size(), 2u);

  EXPECT_TRUE(std::dynamic_pointer_cast<NS_RDATA_AAAA>(every.answer[0]->RDATA().ToObject()));
  EXPECT_EQ(RecordDataText(*every.answer[0]), "2001:db8::1");
  const auto txt = std::dynamic_pointer_cast<NS_RDATA_TXT>(every.answer[1]->RDATA().ToObject());
  ASSERT_TRUE(txt);
  EXPECT_EQ(txt->Text(), R"("hi" "")");
  const auto null =
      std::dynamic_pointer_cast<NS_RDATA_GENERIC>(every.answer[2]->RDATA().ToObject());
  ASSERT_TRUE(null);
  EXPECT_EQ(null->Field("RDATA"), Value(std::string("\xC0\xFF\xEE", 3)));
  const auto mx = std::dynamic_pointer_cast<NS_RDATA_MX>(every.answer[3]->RDATA().ToObject());
  ASSERT_TRUE(mx);
  EXPECT_EQ(mx->PREFERENCE(), -32767);
  EXPECT_EQ(mx->EXCHANGE(), "mx.corvane.test");
  EXPECT_EQ(RecordDataText(*every.answer[3]), "32769 mx.corvane.test.");

  const NS_ResourceRecord& unknown = *every.authority[0];
  EXPECT_EQ(unknown.R_TYPE(), static_cast<std::int16_t>(0xFF00));
  EXPECT_EQ(unknown.R_CLASS(), static_cast<std::int16_t>(0x8001));
  EXPECT_EQ(RecordDataText(unknown), R"(\# 1 05)");
  EXPECT_EQ(every.additional[1]->R_TYPE(), 41);
  EXPECT_EQ(every.additional[1]->R_CLASS(), 1232);
  EXPECT_TRUE(std::dynamic_pointer_cast<NS_RDATA_OPT>(every.additional[1]->RDATA().ToObject()));

  // Off, the AAAA, the unknown type and OPT are stepped over, TXT and NULL carry no object...
  const std::string without_overflow =
      Header(1, kFlagQR, 1, 3, 0, 1) + Question("x.corvane.test", 28) +
      Record("\xC0\x0C", 28, 1, 60, std::string(16, '\0')) +
      Record("\xC0\x0C", 16, 1, 60, std::string("\x02hi", 3)) + Record("\xC0\x0C", 10, 1, 60, "") +
      Record(std::string(1, '\0'), 41, 1232, 0, "");
  const DecodedMessage plain = DecodeMessage(without_overflow);
  ASSERT_EQ(plain.answer.size(), 2u);
  EXPECT_EQ(plain.answer[0]->RDATA().ToObject(), nullptr);
  EXPECT_TRUE(plain.additional.empty());
  EXPECT_EQ(RecordDataText(*plain.answer[0]), R"(\# 3 026869)");
  EXPECT_EQ(RecordDataText(*plain.answer[1]), R"(\# 0)");
  // ... and a preference or a class past 32767 overflows, as the specified classes do.
  EXPECT_EQ(test::ErrorOf([&] { DecodeMessage(message); }), errors::kOverflow.number);
}

}  // namespace
}  // namespace corvane
