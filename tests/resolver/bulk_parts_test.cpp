// The pieces of the bulk resolver on their own: the table that finds a query by socket and
// identifier, the deadline lists, and the header facts read from answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/resolver/internal/bulk_deadlines.h"
#include "corvane/resolver/internal/bulk_id_table.h"
#include "corvane/resolver/internal/bulk_message.h"
#include "fixtures/dns_responder.h"

namespace corvane::resolver {
namespace {

using namespace std::chrono_literals;
namespace dns = test::dns;

// A standard map gets the same insertions and removals and serves as the reference for the table.
TEST(BulkIdTableTest, AgreesWithAMapThroughAMillionChanges) {
  // Keys crowd into few serials, as a socket's queries do, so that runs of probes form and
  // removal must shift entries back across them and across the end of the table.
  BulkIdTable table(8);
  std::unordered_map<std::uint64_t, std::uint32_t> expected;
  std::vector<std::uint64_t> keys;
  // The fixed seed makes a failing run repeatable with the same build.
  std::mt19937_64 random(7);
  for (std::uint32_t step = 0; step < 1000000; ++step) {
    // Below 50 keys it always adds, at 3,000 it always removes, and between them it tosses a coin,
    // so the table grows past its initial size and stays populated.
    const bool add = keys.size() < 50 || (keys.size() < 3000 && random() % 2 == 0);
    if (add) {
      const std::uint64_t key = BulkIdTable::Key(static_cast<std::uint32_t>(random() % 4),
                                                 static_cast<std::uint16_t>(random()));
      // A key already present is skipped, so Insert is only tried with new keys. The step's
      // periodic check is skipped with it.
      if (expected.count(key) != 0) continue;
      table.Insert(key, step);
      expected[key] = step;
      keys.push_back(key);
    } else {
      const std::size_t at = random() % keys.size();
      table.Erase(keys[at]);
      expected.erase(keys[at]);
      // Filling the gap with the last key removes in constant time; the order of this list does
      // not matter.
      keys[at] = keys.back();
      keys.pop_back();
    }
    // Comparing every entry is slow, so it is done only at every thousandth step.
    if (step % 1000 == 0) {
      ASSERT_EQ(table.Size(), expected.size());
      for (const auto& [key, slot] : expected) ASSERT_EQ(table.Find(key), slot);
      // Serials drawn above are 0 to 3, so a key with serial 9 is certain to be absent.
      ASSERT_EQ(table.Find(BulkIdTable::Key(9, 1)), BulkIdTable::kNone);
    }
  }
  table.Erase(BulkIdTable::Key(9, 1));  // not there: nothing happens
  EXPECT_EQ(table.Size(), expected.size());
}

TEST(BulkDeadlinesTest, EachListExpiresInTheOrderOfSendingAndARemovedSlotNever) {
  BulkDeadlines deadlines(3, 10ms);
  deadlines.SetWait(1, 20ms);
  deadlines.SetWait(2, 40ms);
  deadlines.Reserve(6);
  const BulkDeadlines::TimePoint t0{};
  EXPECT_EQ(deadlines.Earliest(), BulkDeadlines::TimePoint::max());
  deadlines.Add(0, 0, t0);        // 10
  deadlines.Add(1, 2, t0);        // 40
  deadlines.Add(2, 0, t0 + 5ms);  // 15
  deadlines.Add(3, 1, t0);        // 20
  deadlines.Add(4, 0, t0 + 6ms);  // 16
  deadlines.Remove(2);
  deadlines.Remove(5);  // in no list: nothing happens
  EXPECT_FALSE(deadlines.Holds(2));
  EXPECT_TRUE(deadlines.Holds(4));
  EXPECT_EQ(deadlines.Earliest(), t0 + 10ms);
  EXPECT_EQ(deadlines.PopExpired(t0 + 9ms), BulkDeadlines::kNone);
  std::vector<std::uint32_t> expired;
  for (std::uint32_t s = deadlines.PopExpired(t0 + 20ms); s != BulkDeadlines::kNone;
       s = deadlines.PopExpired(t0 + 20ms)) {
    expired.push_back(s);
  }
  EXPECT_EQ(expired, (std::vector<std::uint32_t>{0, 4, 3}));
  EXPECT_EQ(deadlines.Earliest(), t0 + 40ms);
  // A slot may wait again, in any rank, once it has left its list.
  deadlines.Add(0, 1, t0 + 30ms);
  EXPECT_EQ(deadlines.PopExpired(t0 + 45ms), 1U);
  EXPECT_EQ(deadlines.PopExpired(t0 + 45ms), BulkDeadlines::kNone);
  EXPECT_EQ(deadlines.PopExpired(t0 + 50ms), 0U);
}

TEST(BulkDeadlinesTest, ANewWaitMovesTheDeadlinesOfThoseWaitingAlready) {
  // What a server's answers teach applies to the tries sent before they came: shorter, a lost
  // one is asked again sooner; longer, none gives up early.
  BulkDeadlines deadlines(2, 2000ms);
  deadlines.Reserve(4);
  const BulkDeadlines::TimePoint t0{};
  deadlines.Add(0, 0, t0);
  deadlines.Add(1, 0, t0 + 1ms);
  deadlines.Add(2, 1, t0);
  EXPECT_EQ(deadlines.Earliest(), t0 + 2000ms);
  deadlines.SetWait(0, 50ms);
  EXPECT_EQ(deadlines.Wait(0), 50ms);
  EXPECT_EQ(deadlines.Earliest(), t0 + 50ms);
  EXPECT_EQ(deadlines.PopExpired(t0 + 50ms), 0U);
  EXPECT_EQ(deadlines.PopExpired(t0 + 50ms), BulkDeadlines::kNone);
  deadlines.SetWait(0, 100ms);
  EXPECT_EQ(deadlines.PopExpired(t0 + 60ms), BulkDeadlines::kNone);
  EXPECT_EQ(deadlines.Earliest(), t0 + 101ms);
  // A slot added later, to the list whose wait changed, still expires after those before it.
  deadlines.Add(3, 0, t0 + 70ms);
  std::vector<std::uint32_t> expired;
  for (std::uint32_t s = deadlines.PopExpired(t0 + 3000ms); s != BulkDeadlines::kNone;
       s = deadlines.PopExpired(t0 + 3000ms)) {
    expired.push_back(s);
  }
  ASSERT_EQ(expired.size(), 3U);
  EXPECT_EQ(expired[0], 1U);
  EXPECT_NE(std::find(expired.begin(), expired.end(), 2U), expired.end());
  EXPECT_NE(std::find(expired.begin(), expired.end(), 3U), expired.end());
}

TEST(BulkMessageTest, QueriesAreWrittenAsTheWireHasThem) {
  // Old content shows that WriteQuery replaces the buffer instead of appending to it.
  std::string query = "left over";
  // The explicit length is needed because the literal contains zero bytes, the first of which
  // would otherwise end the string.
  const std::string opt("\0\0\x29\x04\xd0\0\0\0\0\0\0", 11);
  WriteQuery(query, dns::Name("n1.bulk.test"), 28, 1, opt);
  SetIdentifier(query, 0xBEEF);
  EXPECT_EQ(query, dns::Header(0xBEEF, dns::kFlagRD, 1, 0, 0, 1) +
                       dns::Question("n1.bulk.test", 28) + opt);
  // Takes the position where the OPT record begins. The count of additional records in the header
  // must fall to 0 along with the cut, while the identifier stays.
  DropOpt(query, query.size() - opt.size());
  EXPECT_EQ(query,
            dns::Header(0xBEEF, dns::kFlagRD, 1, 0, 0, 0) + dns::Question("n1.bulk.test", 28));
}

TEST(BulkMessageTest, HeaderFactsOfAnswers) {
  const std::string query = dns::Header(1, dns::kFlagRD, 1, 0, 0, 0) + dns::Question("a.test", 1);
  const std::string a = dns::ARecord(dns::kQuestionName, "192.0.2.1");
  const auto opt = [](std::uint32_t ttl) { return dns::Record(dns::Name(""), 41, 1232, ttl, ""); };
  struct Case {
    const char* what;
    std::string answer;
    int rcode;
    bool truncated, refuses_edns;
  };
  const Case cases[] = {
      {"plain", dns::AnswerTo(query, {.answer = {a}}), 0, false, false},
      {"NXDOMAIN", dns::AnswerTo(query, {.rcode = 3}), 3, false, false},
      {"TC", dns::AnswerTo(query, {.flags = dns::kFlagQR | dns::kFlagTC}), 0, true, false},
      {"FORMERR", dns::AnswerTo(query, {.rcode = 1}), 1, false, true},
      {"NOTIMP", dns::AnswerTo(query, {.rcode = 4}), 4, false, true},
      {"BADVERS", dns::AnswerTo(query, {.answer = {a}, .additional = {opt(0x01000000)}}), 16, false,
       false},
      {"extended bits over NXDOMAIN",
       dns::AnswerTo(query, {.additional = {a, opt(0xFF000000)}, .rcode = 3}), 0xFF3, false, false},
      // An OPT type in the answer section is no OPT record.
      {"OPT among the answers", dns::AnswerTo(query, {.answer = {opt(0x01000000)}}), 0, false,
       false},
      {"cut inside the additional",
       dns::AnswerTo(query, {.additional = {opt(0x01000000)}}).substr(0, 30), 0, false, false},
      {"header only", dns::Header(1, dns::kFlagQR | 2, 0, 0, 0, 0), 2, false, false},
      // Without a whole header there are no facts to read, TC included.
      {"less than a header", std::string("\x00\x01\x82", 3), 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FullRcode(c.answer), c.rcode);
    EXPECT_EQ(IsTruncated(c.answer), c.truncated);
    EXPECT_EQ(RefusesEdns(c.answer), c.refuses_edns);
  }
}

}  // namespace
}  // namespace corvane::resolver
