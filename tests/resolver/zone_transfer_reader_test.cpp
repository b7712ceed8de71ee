/*
 * Checks TransferReader and TransferQuery on hand-built wire bytes, with no server involved. The
 * builders stack up: words make records, records make a message, and the message borrows its
 * identifier, type and class from the query it answers. Replies go to the reader in order, and its
 * verdicts and final record count are compared with the expected ones. The last test compares an
 * IXFR query with its expected bytes.
 */
#include "corvane/resolver/internal/zone_transfer_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::resolver {
namespace {

using Verdict = TransferReader::Verdict;

// The length is passed because the name ends in a zero byte, which a plain C string would drop: 1
// + 4 + 1 + 4 + 1 = 11.
const std::string kZone("\4zone\4test\0", 11);
constexpr std::uint16_t kId = 0x1234;

// High byte first, as DNS sends numbers: 0x1234 becomes 12 34.
std::string Word16(std::uint16_t v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
std::string Word32(std::uint32_t v) {
  return Word16(static_cast<std::uint16_t>(v >> 16)) + Word16(static_cast<std::uint16_t>(v));
}

// A record owned by the question's name (a pointer to offset 12).
std::string Record(std::uint16_t type, const std::string& data) {
  return std::string("\xC0\x0C", 2) + Word16(type) + Word16(1) + Word32(60) +
         Word16(static_cast<std::uint16_t>(data.size())) + data;
}
// The data is 22 bytes: two root names of one zero byte each, the 4-byte serial, and 16 zero bytes
// for the four numbers after it.
std::string Soa(std::uint32_t serial) {
  return Record(6, std::string("\0\0", 2) + Word32(serial) + std::string(16, '\0'));
}
std::string A() { return Record(1, std::string("\xC0\x00\x02\x01", 4)); }

// A response to `query` with its question and `records` (a count of them) in the answer.
std::string Message(const std::string& query, const std::vector<std::string>& records,
                    std::uint8_t rcode = 0) {
  // The four bytes at offset 12 + 11 = 23 of the query are its type and class, so one builder
  // answers both AXFR and IXFR queries.
  std::string m = query.substr(0, 2) + "\x84" + static_cast<char>(rcode) + Word16(1) +
                  Word16(static_cast<std::uint16_t>(records.size())) + Word16(0) + Word16(0) +
                  kZone + query.substr(12 + kZone.size(), 4);
  for (const std::string& r : records) m += r;
  return m;
}

// Messages and verdicts run in step, one verdict per message; an empty ixfr asks for the full
// zone.
struct Case {
  const char* what;
  std::optional<std::uint32_t> ixfr;
  std::vector<std::vector<std::string>> messages;
  std::vector<Verdict> verdicts;
  std::size_t records;
};

TEST(TransferReader, FindsTheClosingSoaOfEachForm) {
  const Case cases[] = {
      {"AXFR in one message", std::nullopt, {{Soa(3), A(), Soa(3)}}, {Verdict::kComplete}, 3},
      {"AXFR over messages",
       std::nullopt,
       {{Soa(3), A()}, {A()}, {A(), Soa(3)}},
       {Verdict::kMore, Verdict::kMore, Verdict::kComplete},
       5},
      {"IXFR up to date: the SOA alone", 3, {{Soa(3)}}, {Verdict::kComplete}, 1},
      {"IXFR answered with the whole zone", 1, {{Soa(3), A(), Soa(3)}}, {Verdict::kComplete}, 3},
      // RFC 1995's example: 3, then deletions from 1, additions to 2, deletions from 2,
      // additions to 3; the first SOA 3 after the start opens the last additions.
      {"IXFR incremental",
       1,
       {{Soa(3), Soa(1), A(), Soa(2), A(), A()}, {Soa(2), A(), Soa(3), A(), Soa(3)}},
       {Verdict::kMore, Verdict::kComplete},
       11},
      {"an error RCODE", std::nullopt, {{}}, {Verdict::kRefused}, 0},
      {"the first record no SOA", std::nullopt, {{A(), Soa(3)}}, {Verdict::kMalformed}, 0},
      {"the closing serial another", std::nullopt, {{Soa(3), Soa(4)}}, {Verdict::kMalformed}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string query = TransferQuery(kId, kZone, 1, c.ixfr, 0, false);
    TransferReader reader(query, c.ixfr);
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      const std::uint8_t rcode = c.verdicts[i] == Verdict::kRefused ? 5 : 0;
      EXPECT_EQ(reader.Take(Message(query, c.messages[i], rcode)), c.verdicts[i]) << i;
    }
    // A rejected message adds nothing: SOA 3 followed by SOA 4 ends at 0, although its first
    // record was acceptable.
    EXPECT_EQ(reader.Records(), c.records);
  }
}

TEST(TransferReader, AMessageNotTakenLeavesTheCountAsItWas) {
  const std::string query = TransferQuery(kId, kZone, 1, std::nullopt, 0, false);
  TransferReader reader(query, std::nullopt);
  ASSERT_EQ(reader.Take(Message(query, {Soa(3), A()})), Verdict::kMore);
  std::string foreign = Message(query, {A(), Soa(3)});
  foreign[1] = static_cast<char>(foreign[1] ^ 1);
  EXPECT_EQ(reader.Take(foreign), Verdict::kMalformed);
  EXPECT_EQ(reader.Reason(), "the identifier is not the query's");
  std::string cut = Message(query, {A(), Soa(3)});
  // The last SOA announces 22 data bytes but 19 remain. The A before it is whole, so counting
  // record by record would give 3 below instead of 2.
  cut.resize(cut.size() - 3);
  EXPECT_EQ(reader.Take(cut), Verdict::kMalformed);
  EXPECT_EQ(reader.Records(), 2U);
  // The reader goes on after a rejected message: the intact one closes the transfer with 2 + 2 = 4
  // records.
  EXPECT_EQ(reader.Take(Message(query, {A(), Soa(3)})), Verdict::kComplete);
  EXPECT_EQ(reader.Records(), 4U);
}

TEST(TransferReader, TheIxfrQueryCarriesTheSerialInItsAuthoritySection) {
  const std::string q = TransferQuery(kId, kZone, 1, 0x01020304, 0, false);
  // Header: the identifier, no flags, one question, one authority record.
  EXPECT_EQ(q.substr(0, 12),
            Word16(kId) + Word16(0) + Word16(1) + Word16(0) + Word16(1) + Word16(0));
  // Soa() cannot build this record, since it writes a TTL of 60 and the query carries 0.
  EXPECT_EQ(q.substr(12), kZone + Word16(251) + Word16(1) + std::string("\xC0\x0C", 2) + Word16(6) +
                              Word16(1) + Word32(0) + Word16(22) + std::string("\0\0", 2) +
                              Word32(0x01020304) + std::string(16, '\0'));
}

}  // namespace
}  // namespace corvane::resolver
