// Decoding an answer into record objects stays within its allocation budget: on average at most
// three heap allocations per record (the record, its record data, a share of the collection),
// none per field; reading a number by name allocates nothing. Counted by a replacement of the
// global operator new linked into this test alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/resolver/internal/response_decoder.h"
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

TEST(AllocationBudgetTest, ObjectModeStaysWithinThreeAllocationsPerRecord) {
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
  EXPECT_LE(static_cast<double>(allocations) / static_cast<double>(records), 3.0)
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
