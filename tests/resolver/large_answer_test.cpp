// Answers as large as a DNS message can be: every offset of a 65,535-byte message is reachable,
// so such an answer of minimum-size records decodes in both modes, and the largest answer a
// loopback UDP datagram can carry (65,507 bytes) completes a Query.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/resolver/internal/response_decoder.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/dns_responder.h"

namespace corvane {
namespace {

namespace dns = test::dns;

constexpr std::size_t kLargestMessage = 65535;
constexpr std::size_t kLargestLoopbackDatagram = 65507;  // 65,535 less the IPv4 and UDP headers
constexpr std::size_t kARecord = 16;                     // a pointer name, the fixed part, 4 bytes
constexpr std::size_t kEmptyRecord = 12;                 // the same with no record data

struct LargeAnswer {
  std::string bytes;
  std::size_t addresses = 0;  // A records, then one TXT record that fills the rest exactly
};

// An answer to `query` of exactly `size` bytes: A records of the question's name and, last, one
// TXT record (no record-data object) whose data pads the message to the size.
LargeAnswer AnswerOfSize(std::string_view query, std::size_t size) {
  const std::string head = dns::AnswerTo(query, {});
  LargeAnswer a;
  a.addresses = (size - head.size() - kEmptyRecord) / kARecord;
  const std::size_t padding = size - head.size() - kEmptyRecord - a.addresses * kARecord;
  a.bytes = head;
  a.bytes.replace(6, 2, dns::Word16(static_cast<std::uint16_t>(a.addresses + 1)));
  for (std::size_t i = 0; i < a.addresses; ++i) {
    a.bytes += dns::ARecord(dns::kQuestionName, "10.0." + std::to_string(i / 256 % 256) + "." +
                                                    std::to_string(i % 256));
  }
  a.bytes += dns::Record(dns::kQuestionName, 16, 1, 60, std::string(padding, 'p'));
  return a;
}

std::string ExpectedText(std::size_t addresses) {
  std::string text;
  for (std::size_t i = 0; i < addresses; ++i) {
    if (i != 0) text += ',';
    text += "10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
  }
  return text;
}

std::string Query() {
  return dns::Header(0xBEEF, dns::kFlagRD, 1, 0, 0, 0) + dns::Question("www.corvane.test", 1);
}

TEST(LargeAnswerTest, A65535ByteAnswerDecodesInBothModes) {
  const LargeAnswer answer = AnswerOfSize(Query(), kLargestMessage);
  ASSERT_EQ(answer.bytes.size(), kLargestMessage);
  const TextRef datagram = std::make_shared<const std::string>(answer.bytes);

  EXPECT_EQ(resolver::DecodeResponse(datagram, true).ToText(), ExpectedText(answer.addresses));

  const Value result = resolver::DecodeResponse(datagram, false);
  const auto records = std::static_pointer_cast<Collection>(result.ToObject());
  ASSERT_EQ(records->Count(), static_cast<std::int32_t>(answer.addresses + 1));
  // The last record ends at the last byte of the message, and its bytes are all there.
  const auto last =
      std::static_pointer_cast<NS_ResourceRecord>(records->Item(records->Count()).ToObject());
  EXPECT_EQ(last->R_TYPE(), 16);
  EXPECT_EQ(last->Raw(), answer.bytes.substr(kLargestMessage - last->Raw().size()));
  EXPECT_EQ(last->NAME(), "www.corvane.test");
}

TEST(LargeAnswerTest, TheLargestLoopbackAnswerCompletesAQueryInBothModes) {
  // The script runs on the server's thread, so it shares nothing with this one: the number of
  // records follows from the size of the question, which is the same for every query here.
  const std::size_t addresses = AnswerOfSize(Query(), kLargestLoopbackDatagram).addresses;
  test::DnsResponder server([](std::string_view query) {
    return std::vector<test::ScriptedReply>{{AnswerOfSize(query, kLargestLoopbackDatagram).bytes}};
  });
  for (bool simple : {true, false}) {
    NSLookup ns;
    ns.Server(test::DnsResponder::kAddress);
    ns.ServerPort(server.Port());
    ns.Timeout(5);
    ns.SimpleResults(simple);
    ASSERT_TRUE(ns.Query("www.corvane.test")) << simple;
    if (simple) {
      EXPECT_EQ(ns.Result().ToText(), ExpectedText(addresses));
    } else {
      EXPECT_EQ(std::static_pointer_cast<Collection>(ns.Result().ToObject())->Count(),
                static_cast<std::int32_t>(addresses + 1));
    }
  }
}

}  // namespace
}  // namespace corvane
