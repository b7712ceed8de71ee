// A truncated answer asked again over TCP by the bulk resolver, against scripted loopback
// servers: a UDP responder that truncates, and a TCP server on the same port that answers well,
// badly, or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/message_decoder.h"
#include "fixtures/bulk_run.h"
#include "fixtures/dns_responder.h"
#include "fixtures/tcp_servers.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using resolver::BulkOptions;
using resolver::BulkQuestion;
using resolver::BulkResolver;
using resolver::BulkResult;
using test::DnsResponder;
using test::Peer;
using test::ScriptedReply;
using test::TcpServer;
using Outcome = resolver::BulkResult::Outcome;
namespace dns = test::dns;

constexpr std::size_t kHeader = 12;

// The names that start with "big" are truncated over UDP; the others get one address.
std::unique_ptr<DnsResponder> Truncating() {
  return std::make_unique<DnsResponder>([](std::string_view q) {
    const bool big = q.size() > kHeader + 4 && q.substr(kHeader + 1, 3) == "big";
    if (big)
      return std::vector<ScriptedReply>{{dns::AnswerTo(q, {.flags = dns::kFlagQR | dns::kFlagTC})}};
    return std::vector<ScriptedReply>{
        {dns::AnswerTo(q, {.answer = {dns::ARecord(dns::kQuestionName, "192.0.2.1")}})}};
  });
}

// The truncating responder, and a TCP server with `session` on the same port number. The
// responder's port is the system's choice, which a TCP connection of another program may hold
// (one in TIME_WAIT does): another is drawn then.
struct Servers {
  std::unique_ptr<DnsResponder> udp;
  std::unique_ptr<TcpServer> tcp;

  explicit Servers(const test::Session& session) {
    for (int attempt = 0; attempt < 50 && !tcp; ++attempt) {
      udp = Truncating();
      try {
        tcp = std::make_unique<TcpServer>(session, "127.0.0.1", udp->Port());
      } catch (const std::system_error&) {
      }
    }
    EXPECT_TRUE(tcp != nullptr);
  }
  std::uint16_t Port() const { return udp->Port(); }
};

std::string Framed(std::string_view message) {
  return dns::Word16(static_cast<std::uint16_t>(message.size())) + std::string(message);
}

// Reads one framed query from the client.
std::string ReadQuery(Peer& peer) {
  const std::string length = peer.Read(2);
  if (length.size() < 2) return {};
  return peer.Read((static_cast<unsigned char>(length[0]) << 8) |
                   static_cast<unsigned char>(length[1]));
}

dns::Sections ThreeAddresses() {
  return {.answer = {dns::ARecord(dns::kQuestionName, "192.0.2.1"),
                     dns::ARecord(dns::kQuestionName, "192.0.2.2"),
                     dns::ARecord(dns::kQuestionName, "192.0.2.3")}};
}

BulkOptions OptionsFor(std::uint16_t port) {
  BulkOptions options;
  options.servers = {{"127.0.0.1", port}};
  options.edns_buffer_size = 0;  // so that the echoed question is the query's whole tail
  return options;
}

TEST(BulkTcpTest, OnlyTheTcpMessageThatPassesTheChecksIsTaken) {
  const Servers servers([](Peer& peer) {
    const std::string query = ReadQuery(peer);
    const std::uint16_t id = dns::IdOf(query);
    // Another identifier; the identifier with another question; then the answer.
    peer.Send(
        Framed(dns::AnswerWithId(static_cast<std::uint16_t>(id ^ 1), query, ThreeAddresses())));
    peer.Send(Framed(dns::Header(id, dns::kFlagQR, 1, 1, 0, 0) + dns::Question("evil.test", 1) +
                     dns::ARecord(dns::kQuestionName, "203.0.113.66")));
    peer.Send(Framed(dns::AnswerTo(query, ThreeAddresses())));
    peer.WaitForClose();
  });
  BulkResolver bulk(OptionsFor(servers.Port()));
  const std::vector<BulkResult> results = test::ResolveAll(bulk, {{"big.test"}, {"small.test"}});
  ASSERT_EQ(results.size(), 2U);
  ASSERT_EQ(results[0].outcome, Outcome::kAnswer);
  EXPECT_FALSE(results[0].truncated);
  EXPECT_EQ(results[0].tries, 2);
  EXPECT_EQ(DecodeSimpleResult(results[0].message), "192.0.2.1,192.0.2.2,192.0.2.3");
  EXPECT_EQ(results[1].tries, 1);
  EXPECT_EQ(DecodeSimpleResult(results[1].message), "192.0.2.1");
}

TEST(BulkTcpTest, AMalformedTcpAnswerEndsTheQuestionOnlyWhenAskedTo) {
  // The server's TCP answer with an RDLENGTH past the end of the message, then a good one: by
  // default the first is dropped and the second taken; malformed_ends ends on the first.
  const Servers servers([](Peer& peer) {
    const std::string query = ReadQuery(peer);
    std::string bad = dns::AnswerTo(query, ThreeAddresses());
    bad.at(bad.size() - 5) = 40;
    peer.Send(Framed(bad));
    peer.Pause(std::chrono::milliseconds(200));
    peer.Send(Framed(dns::AnswerTo(query, ThreeAddresses())));
    peer.WaitForClose();
  });
  for (const bool malformed_ends : {false, true}) {
    SCOPED_TRACE(malformed_ends);
    BulkOptions options = OptionsFor(servers.Port());
    options.malformed_ends = malformed_ends;
    BulkResolver bulk(options);
    const std::vector<BulkResult> results = test::ResolveAll(bulk, {{"big.test"}});
    ASSERT_EQ(results.size(), 1U);
    if (malformed_ends) {
      ASSERT_EQ(results[0].outcome, Outcome::kError);
      ASSERT_TRUE(results[0].error.has_value());
      EXPECT_TRUE(*results[0].error == errors::kMalformedAnswer);
    } else {
      ASSERT_EQ(results[0].outcome, Outcome::kAnswer);
      EXPECT_EQ(DecodeSimpleResult(results[0].message), "192.0.2.1,192.0.2.2,192.0.2.3");
    }
  }
}

TEST(BulkTcpTest, AConnectionThatEndsWithoutAnAnswerLeavesTheTruncatedOne) {
  struct Case {
    const char* what;
    test::Session session;
  };
  const Case cases[] = {
      {"closed at once", [](Peer& peer) { ReadQuery(peer); }},
      {"a length of 0",
       [](Peer& peer) {
         ReadQuery(peer);
         peer.Send(dns::Word16(0));
         peer.WaitForClose();
       }},
      {"cut inside a message",
       [](Peer& peer) {
         const std::string query = ReadQuery(peer);
         peer.Send(Framed(dns::AnswerTo(query, ThreeAddresses())).substr(0, 20));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Servers servers(c.session);
    BulkResolver bulk(OptionsFor(servers.Port()));
    const std::vector<BulkResult> results = test::ResolveAll(bulk, {{"big.test"}});
    ASSERT_EQ(results.size(), 1U);
    ASSERT_EQ(results[0].outcome, Outcome::kAnswer);
    EXPECT_TRUE(results[0].truncated);
    EXPECT_EQ(results[0].tries, 2);
    EXPECT_EQ(DecodeSimpleResult(results[0].message), kNonExistentDomain);
  }
}

TEST(BulkTcpTest, AStalledTcpExchangeHoldsUpNoOtherQuestion) {
  // Reads the query and says nothing until the server goes.
  const Servers servers([](Peer& peer) {
    ReadQuery(peer);
    peer.WaitForClose();
  });
  BulkOptions options = OptionsFor(servers.Port());
  options.ordered = false;
  options.tries = 2;
  options.first_timeout_ms = 100;  // the exchange waits as long as the last try: 200 ms
  BulkResolver bulk(options);
  std::vector<BulkQuestion> questions = {{"big.test"}};
  for (BulkQuestion& q : test::BulkNames(300)) questions.push_back(std::move(q));
  const std::vector<BulkResult> results = test::ResolveAll(bulk, questions);
  ASSERT_EQ(results.size(), 301U);
  // Every other question finished while the exchange waited.
  const BulkResult& big = results.back();
  EXPECT_EQ(big.index, 0U);
  EXPECT_EQ(big.outcome, Outcome::kAnswer);
  EXPECT_TRUE(big.truncated);
  EXPECT_EQ(big.tries, 2);
  for (std::size_t i = 0; i + 1 < results.size(); ++i) {
    EXPECT_EQ(results[i].outcome, Outcome::kAnswer);
    EXPECT_EQ(results[i].tries, 1);
  }
}

// tcp_only: every question over TCP from the start, the UDP responder beside it never asked
// (it would truncate "big"); a connection that brings no answer is no reply.
TEST(BulkTcpTest, TcpOnlyAsksEveryQuestionOverTcpAlone) {
  struct Case {
    const char* what;
    test::Session session;
    Outcome outcome;
    std::string simple;
  };
  const Case cases[] = {
      {"answered",
       [](Peer& peer) {
         for (std::string query = ReadQuery(peer); !query.empty(); query = ReadQuery(peer)) {
           peer.Send(Framed(dns::AnswerTo(query, ThreeAddresses())));
         }
       },
       Outcome::kAnswer, "192.0.2.1,192.0.2.2,192.0.2.3"},
      {"closed at once", [](Peer& peer) { ReadQuery(peer); }, Outcome::kNoReply, ""},
      {"silent",
       [](Peer& peer) {
         ReadQuery(peer);
         peer.WaitForClose();
       },
       Outcome::kNoReply, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Servers servers(c.session);
    BulkOptions options = OptionsFor(servers.Port());
    options.tcp_only = true;
    options.tries = 1;
    options.first_timeout_ms = 300;
    BulkResolver bulk(options);
    const std::vector<BulkResult> results = test::ResolveAll(bulk, {{"big.test"}, {"small.test"}});
    ASSERT_EQ(results.size(), 2U);
    for (const BulkResult& result : results) {
      EXPECT_EQ(result.outcome, c.outcome);
      EXPECT_EQ(result.tries, 1);
      EXPECT_FALSE(result.truncated);
      if (c.outcome == Outcome::kAnswer) {
        EXPECT_EQ(DecodeSimpleResult(result.message), c.simple);
      }
    }
    EXPECT_TRUE(servers.udp->Queries().empty());
  }
}

// No more than tcp_per_server connections are open to a server at once: the questions beyond
// them wait for a connection to come free and are asked in their turn, every one answered. (The
// scripted server takes one connection at a time, so it cannot count them at once.)
TEST(BulkTcpTest, QuestionsBeyondTcpPerServerWaitTheirTurn) {
  const Servers servers([](Peer& peer) {
    const std::string query = ReadQuery(peer);
    if (!query.empty()) peer.Send(Framed(dns::AnswerTo(query, ThreeAddresses())));
    peer.WaitForClose();
  });
  for (const std::size_t per_server : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(per_server);
    BulkOptions options = OptionsFor(servers.Port());
    options.tcp_only = true;
    options.tries = 1;
    options.first_timeout_ms = 5000;
    options.window = 30;
    options.tcp_per_server = per_server;
    BulkResolver bulk(options);
    const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(30));
    ASSERT_EQ(results.size(), 30U);
    for (const BulkResult& result : results) {
      EXPECT_EQ(result.outcome, Outcome::kAnswer);
      EXPECT_EQ(result.tries, 1);
    }
  }
}

}  // namespace
}  // namespace corvane
