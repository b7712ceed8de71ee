/*
 * Runs TransferZone against the Knot server of the shared suite. Options() gives a working request
 * for a zone, and the tests change single fields of it. What the server answers, or a size bound
 * reached, comes back as an outcome in the result, while unusable options raise an error instead.
 */
#include "corvane/resolver/zone_transfer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "corvane/automation/error.h"
#include "corvane/resolver/message_facts.h"
#include "fixtures/knot_suite.h"
#include "support/errors.h"

namespace corvane::resolver {
namespace {

using Outcome = ZoneTransferResult::Outcome;

class ZoneTransferTest : public test::KnotSuite {
 protected:
  static ZoneTransferOptions Options(const std::string& zone) {
    ZoneTransferOptions options;
    options.server = test::KnotServer::kAddress;
    options.port = server_->Port();
    options.zone = zone;
    options.timeout_seconds = 30;
    return options;
  }
};

TEST_F(ZoneTransferTest, TheWholeZoneInItsMessages) {
  const ZoneTransferResult result = TransferZone(Options("bulk.corvane.test."));
  ASSERT_EQ(result.outcome, Outcome::kComplete) << result.reason;
  EXPECT_EQ(result.records, 11003U);
  EXPECT_EQ(result.messages.size(), 16U);
  std::size_t bytes = 0, records = 0;
  for (const std::string& message : result.messages) {
    bytes += message.size();
    records += ReadMessageFacts(message).ancount;
  }
  // The byte count is the sum of the message sizes alone, without the two-byte length that
  // precedes each message over TCP.
  EXPECT_EQ(result.bytes, bytes);
  EXPECT_EQ(records, 11003U);
}

TEST_F(ZoneTransferTest, TheBoundOnItsSizeHolds) {
  // The zone is named without its final dot here, and with it in the test above; both forms are
  // accepted.
  ZoneTransferOptions options = Options("bulk.corvane.test");
  options.max_bytes = 100000;
  const ZoneTransferResult result = TransferZone(options);
  EXPECT_EQ(result.outcome, Outcome::kTooLarge);
  EXPECT_LE(result.bytes, options.max_bytes);
  EXPECT_LT(result.messages.size(), 16U);
}

TEST_F(ZoneTransferTest, ARefusedZoneAndAnUpToDateSerial) {
  const ZoneTransferResult refused = TransferZone(Options("types.corvane.test"));
  EXPECT_EQ(refused.outcome, Outcome::kRefused);
  EXPECT_EQ(refused.rcode, 9);  // NOTAUTH
  ZoneTransferOptions options = Options("bulk.corvane.test");
  options.ixfr_serial = 2026122401;  // the zone's own
  // With the serial equal to the zone's, the server sends its SOA alone, hence one record. The
  // serial must follow the fixture zone if that changes.
  const ZoneTransferResult current = TransferZone(options);
  EXPECT_EQ(current.outcome, Outcome::kComplete) << current.reason;
  EXPECT_EQ(current.records, 1U);
}

TEST_F(ZoneTransferTest, OptionsItCannotUseAreRefused) {
  ZoneTransferOptions by_name = Options("corvane.test");
  by_name.server = "localhost";
  ZoneTransferOptions no_zone = Options("a..b");
  ZoneTransferOptions no_wait = Options("corvane.test");
  no_wait.timeout_seconds = 0;
  // Each entry has one bad field: a host name instead of an address, an empty label between two
  // dots, and a timeout of zero.
  for (const ZoneTransferOptions& options : {by_name, no_zone, no_wait}) {
    test::ExpectError([&] { TransferZone(options); }, errors::kInvalidArgument.number,
                      errors::kInvalidArgument.description);
  }
}

}  // namespace
}  // namespace corvane::resolver
