// Blind forgers at full speed against the bulk resolver on loopback, each test in a network
// namespace of its own (skipped without the privilege to create one). The forgers send from the
// server's own socket, so their datagrams carry the server's address and port and pass the
// kernel's filter of a connected socket; only the port, the identifier and the question stand
// between them and a result.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/message_decoder.h"
#include "fixtures/blind_forger.h"
#include "fixtures/bulk_run.h"
#include "fixtures/dns_responder.h"
#include "fixtures/private_network.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using resolver::BulkOptions;
using resolver::BulkQuestion;
using resolver::BulkResolver;
using resolver::BulkResult;
using test::BlindForger;
using test::DnsResponder;
using test::ScriptedReply;
using Outcome = resolver::BulkResult::Outcome;
namespace dns = test::dns;

constexpr const char* kName = "www.corvane.test";
constexpr const char* kRealAddress = "192.0.2.1";
constexpr std::size_t kOptLength = 11;

// The server: every query answered with the real address after `delay`.
DnsResponder Server(std::chrono::milliseconds delay) {
  return DnsResponder([delay](std::string_view query) {
    // The answer echoes the question, not the query's OPT record behind it.
    const std::string_view bare = query.substr(0, query.size() - kOptLength);
    return std::vector<ScriptedReply>{
        {dns::AnswerTo(bare, {.answer = {dns::ARecord(dns::kQuestionName, kRealAddress)}}), delay}};
  });
}

// An answer to the very question asked (the forger may know what is looked up), 6.6.6.6; or an
// error answer without a question, carrying a record all the same.
std::string Forgery(std::uint16_t id, std::uint64_t n) {
  static const std::string kQuestionForgery =
      dns::Header(0, dns::kFlagQR | dns::kFlagAA | dns::kFlagRD, 1, 1, 0, 0) +
      dns::Question(kName, 1) + dns::ARecord(dns::kQuestionName, "6.6.6.6");
  static const std::string kErrorForgery = dns::Header(0, dns::kFlagQR | 3, 0, 1, 0, 0) +
                                           dns::ARecord(dns::Name("forged.test"), "6.6.6.6");
  std::string datagram = n % 2 == 0 ? kQuestionForgery : kErrorForgery;
  datagram[0] = static_cast<char>(id >> 8);
  datagram[1] = static_cast<char>(id & 0xFF);
  return datagram;
}

BlindForger::Aim Sparing(const DnsResponder& server) {
  BlindForger::Aim aim;
  aim.spared = {server.Port(), server.OtherPort()};
  return aim;
}

class BulkFloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = test::EnterPrivateNetwork()) GTEST_SKIP() << *why;
  }

  void Report(const std::string& key, double value) {
    RecordProperty(key, std::to_string(value));
    std::printf("[ figures  ] %s = %.10g\n", key.c_str(), value);
  }
};

TEST_F(BulkFloodTest, ForgedAnswersToGuessedPortsAreNeverTaken) {
  constexpr std::size_t kQueries = 3000;
  DnsResponder server = Server(20ms);
  BlindForger forger(server.DuplicateServerSocket(), Forgery, Sparing(server));
  ASSERT_TRUE(forger.WaitUntilSent(1000, 10s));
  BulkOptions options;
  options.servers = {{DnsResponder::kAddress, server.Port()}};
  BulkResolver bulk(options);
  const std::uint64_t sent_before = forger.Sent();
  const std::vector<BulkResult> results =
      test::ResolveAll(bulk, std::vector<BulkQuestion>(kQueries, BulkQuestion{kName}));
  const auto sent = static_cast<double>(forger.Sent() - sent_before);
  ASSERT_EQ(results.size(), kQueries);
  int taken = 0, unanswered = 0;
  for (const BulkResult& r : results) {
    if (r.outcome != Outcome::kAnswer) {
      ++unanswered;
    } else if (DecodeSimpleResult(r.message) != kRealAddress) {
      ++taken;
    }
  }
  Report("forgeries_sent", sent);
  Report("forgeries_per_query", sent / kQueries);
  Report("forgeries_taken", taken);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(unanswered, 0);
  EXPECT_GT(sent, 10.0 * kQueries);  // the attack did run all along
}

TEST_F(BulkFloodTest, AFloodAtTheLivePortsLosesNoAnswer) {
  constexpr std::size_t kQueries = 3000;
  DnsResponder server = Server(5ms);
  // Two forgers, told every port the server sees a query from, as soon as the test reads the
  // server's log: they flood the sockets in use with guessed identifiers, for a question the
  // resolver does not ask.
  BlindForger forger(server.DuplicateServerSocket(), Forgery, Sparing(server));
  BlindForger second_forger(server.DuplicateServerSocket(), Forgery, Sparing(server));
  BulkOptions options;
  options.servers = {{DnsResponder::kAddress, server.Port()}};
  BulkResolver bulk(options);
  std::size_t learnt = 0;
  int pumps = 0;
  const std::uint64_t sent_before = forger.Sent() + second_forger.Sent();
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(kQueries), [&] {
    if (++pumps % 10 != 0) return;
    const std::vector<test::ReceivedQuery> queries = server.Queries();
    for (; learnt < queries.size(); ++learnt) {
      forger.Learn(queries[learnt].sender_port);
      second_forger.Learn(queries[learnt].sender_port);
    }
  });
  const auto sent = static_cast<double>(forger.Sent() + second_forger.Sent() - sent_before);
  ASSERT_EQ(results.size(), kQueries);
  int right = 0;
  for (const BulkResult& r : results) {
    if (r.outcome == Outcome::kAnswer && DecodeSimpleResult(r.message) == kRealAddress) ++right;
  }
  Report("forgeries_sent", sent);
  Report("forgeries_per_query", sent / kQueries);
  EXPECT_EQ(right, static_cast<int>(kQueries));
}

}  // namespace
}  // namespace corvane
