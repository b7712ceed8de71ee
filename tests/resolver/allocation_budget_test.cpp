// Decoding an answer into record objects stays within its allocation budget: on average at most
// one heap allocation per record (a message's records are made together, with their record
// data, in one arena; the collection and the sections come on top), none per field; reading a
// number by name allocates nothing. Counted by a replacement of the global operator new linked
// into this test alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/resolver/internal/response_decoder.h"
#include "corvane/resolver/message_decoder.h"
#include "fixtures/dns_responder.h"
#include "support/allocation_counter.h"

namespace corvane {
namespace {

namespace dns = test::dns;

// A typical answer: a CNAME and its addresses, the zone's servers and their glue, names
// compressed as servers compress them.
std::string TypicalAnswer() {
  const std::string target = "\x03web\xC0\x10";  // web.corvane.test, the zone after "www."
  dns::Sections s;
  s.answer.push_back(dns::Record(dns::kQuestionName, 5, 1, 300, target));
  for (int i = 1; i <= 4; ++i) {
    s.answer.push_back(dns::ARecord(target, "192.0.2." + std::to_string(i)));
  }
  for (int i = 1; i <= 3; ++i) {
    const std::string server = dns::Name("ns" + std::to_string(i) + ".corvane.test");
    s.authority.push_back(dns::Record("\xC0\x10", 2, 1, 86400, server));
    s.additional.push_back(dns::ARecord(server, "198.51.100." + std::to_string(i)));
  }
  s.additional.push_back(dns::Record(dns::kQuestionName, 15, 1, 3600, dns::Word16(10) + target));
  const std::string query =
      dns::Header(7, dns::kFlagRD, 1, 0, 0, 0) + dns::Question("www.corvane.test", 1);
  return dns::AnswerTo(query, s);
}

TEST(AllocationBudgetTest, ObjectModeStaysWithinOneAllocationPerRecord) {
  constexpr int kMessages = 200;
  std::vector<TextRef> datagrams;
  for (int i = 0; i < kMessages; ++i) {
    datagrams.push_back(std::make_shared<const std::string>(TypicalAnswer()));
  }
  std::vector<Value> results;
  results.reserve(kMessages);
  const std::uint64_t before = test::AllocationCount();
  for (const TextRef& d : datagrams) results.push_back(resolver::DecodeResponse(d, false));
  const std::uint64_t allocations = test::AllocationCount() - before;

  std::size_t records = 0;
  for (const Value& r : results) {
    records +=
        static_cast<std::size_t>(std::static_pointer_cast<Collection>(r.ToObject())->Count());
  }
  ASSERT_EQ(records, static_cast<std::size_t>(kMessages) * 12);
  EXPECT_LE(static_cast<double>(allocations) / static_cast<double>(records), 1.0)
      << allocations << " allocations for " << records << " records";
}

// The public decoder's message: the header and the questions join the records in their arena,
// so the sections' lists and the question's name are about all that comes on top.
TEST(AllocationBudgetTest, ADecodedMessageStaysWithinOneAllocationPerRecord) {
  constexpr int kMessages = 200;
  std::vector<TextRef> datagrams;
  for (int i = 0; i < kMessages; ++i) {
    datagrams.push_back(std::make_shared<const std::string>(TypicalAnswer()));
  }
  std::vector<DecodedMessage> results;
  results.reserve(kMessages);
  const std::uint64_t before = test::AllocationCount();
  for (const TextRef& d : datagrams) results.push_back(DecodeMessage(d));
  const std::uint64_t allocations = test::AllocationCount() - before;
  std::size_t records = 0;
  for (const DecodedMessage& m : results) {
    records += m.answer.size() + m.authority.size() + m.additional.size();
  }
  ASSERT_EQ(records, static_cast<std::size_t>(kMessages) * 12);
  EXPECT_LE(static_cast<double>(allocations) / static_cast<double>(records), 1.0)
      << allocations << " allocations for " << records << " records";
}

TEST(AllocationBudgetTest, NumbersReadByNameAllocateNothing) {
  const TextRef datagram = std::make_shared<const std::string>(TypicalAnswer());
  const Value result = resolver::DecodeResponse(datagram, false);
  const auto& records = *std::static_pointer_cast<Collection>(result.ToObject());
  records.Item(1).ToObject()->Get("TTL");  // the class's member table is built on first use
  const std::uint64_t before = test::AllocationCount();
  std::int32_t sum = 0;
  for (const Value& item : records) {
    Object& record = *item.ToObject();
    sum += record.Get("R_TYPE").ToInt16() + record.Get("TTL").ToInt32() +
           record.Get("rdlength").ToInt16();
  }
  EXPECT_EQ(test::AllocationCount() - before, 0u);
  EXPECT_GT(sum, 0);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

namespace dns = test::dns;

// An answer of the types read through their rows, with and without names in their data.
std::string SignedAnswer() {
  const std::string sip = "\x03sip\xC0\x0C";
  dns::Sections s;
  s.answer.push_back(dns::Record(dns::kQuestionName, 28, 1, 300, std::string(16, '\x01')));
  s.answer.push_back(dns::Record(dns::kQuestionName, 33, 1, 300,
                                 dns::Word16(10) + dns::Word16(60) + dns::Word16(5060) + sip));
  s.answer.push_back(dns::Record(dns::kQuestionName, 16, 1, 300,
                                 std::string("\x0c"
                                             "first string\x02hi",
                                             16)));
  s.answer.push_back(dns::Record(dns::kQuestionName, 46, 1, 300,
                                 dns::Word16(28) + std::string("\x0d\x02", 2) + dns::Word32(300) +
                                     dns::Word32(2) + dns::Word32(1) + dns::Word16(7) +
                                     std::string(dns::kQuestionName) + std::string(64, '\x07')));
  s.authority.push_back(dns::Record(dns::kQuestionName, 47, 1, 300,
                                    std::string(dns::kQuestionName) + "\x00\x01\x62"));
  s.additional.push_back(dns::Record(std::string(1, '\0'), 41, 1232, 0, ""));
  const std::string query =
      dns::Header(7, dns::kFlagRD, 1, 0, 0, 0) + dns::Question("www.corvane.test", 28);
  return dns::AnswerTo(query, s);
}

// With every type on, a record read through its row costs what any record costs: the record
// and its record data in the message's arena, nothing per field; its numbers and bytes read
// without an allocation.
TEST(AllocationBudgetTest, EveryTypeOnStaysWithinTheSameBudget) {
  constexpr int kMessages = 200;
  std::vector<TextRef> datagrams;
  for (int i = 0; i < kMessages; ++i) {
    datagrams.push_back(std::make_shared<const std::string>(SignedAnswer()));
  }
  std::vector<Value> results;
  results.reserve(kMessages);
  const DecodeOptions every{.all_types = true};
  const std::uint64_t before = test::AllocationCount();
  for (const TextRef& d : datagrams) results.push_back(resolver::DecodeResponse(d, false, every));
  const std::uint64_t allocations = test::AllocationCount() - before;
  std::size_t records = 0;
  for (const Value& r : results) {
    records +=
        static_cast<std::size_t>(std::static_pointer_cast<Collection>(r.ToObject())->Count());
  }
  ASSERT_EQ(records, static_cast<std::size_t>(kMessages) * 6);
  EXPECT_LE(static_cast<double>(allocations) / static_cast<double>(records), 1.0)
      << allocations << " allocations for " << records << " records";

  const std::uint64_t reading = test::AllocationCount();
  std::uint64_t sum = 0;
  for (const Value& item : *std::static_pointer_cast<Collection>(results.front().ToObject())) {
    const auto record = std::static_pointer_cast<NS_ResourceRecord>(item.ToObject());
    const auto* data = static_cast<const rdata::TableRecordData*>(record->RDATA().ToObject().get());
    for (std::size_t i = 0; i < data->FieldCount(); ++i) {
      sum += data->Number(i) + data->FieldBytes(i).size();
    }
  }
  EXPECT_EQ(test::AllocationCount() - reading, 0u);
  EXPECT_GT(sum, 0u);
}

}  // namespace
}  // namespace corvane
