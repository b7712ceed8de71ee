// Blind forgers at full speed against a resolver on loopback: forged answers in the server's name,
// to guessed ports with guessed identifiers, while the resolver queries. Each test floods a
// network namespace of its own, so that no other program's sockets see the flood; creating one
// needs root (as in CI), and the tests are skipped without it. What each attack achieved is
// printed and recorded with the test's result.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/blind_forger.h"
#include "fixtures/dns_responder.h"
#include "fixtures/flood_suite.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::BlindForger;
using test::DnsResponder;
using test::ScriptedReply;
namespace dns = test::dns;

using Clock = std::chrono::steady_clock;

constexpr const char* kName = "www.corvane.test";
constexpr const char* kRealAddress = "192.0.2.1";

dns::Sections OneAddress(const char* address) {
  dns::Sections s;
  s.answer.push_back(dns::ARecord(dns::kQuestionName, address));
  return s;
}

// The server: every query answered with the real address after `delay`.
DnsResponder Server(std::chrono::milliseconds delay) {
  return DnsResponder([delay](std::string_view query) {
    return std::vector<ScriptedReply>{{dns::AnswerTo(query, OneAddress(kRealAddress)), delay}};
  });
}

// What a blind forger can write without seeing a query: an error answer with no question and an
// address record for a name of its own, which once was taken; and an answer to the very question
// the resolver asks (the forger may know what is looked up), its address 6.6.6.6 either way.
std::string Forgery(std::uint16_t id, std::uint64_t n) {
  static const std::string kErrorForgery[] = {
      dns::Header(0, dns::kFlagQR | 2, 0, 1, 0, 0),
      dns::Header(0, dns::kFlagQR | 3, 0, 1, 0, 0),
      dns::Header(0, dns::kFlagQR | 5, 0, 1, 0, 0),
      dns::Header(0, dns::kFlagQR | 15, 0, 1, 0, 0),
  };
  static const std::string kForgedRecord = dns::ARecord(dns::Name("forged.test"), "6.6.6.6");
  static const std::string kQuestionForgery =
      dns::Header(0, dns::kFlagQR | dns::kFlagAA | dns::kFlagRD, 1, 1, 0, 0) +
      dns::Question(kName, 1) + dns::ARecord(dns::kQuestionName, "6.6.6.6");
  std::string datagram = n % 2 == 0 ? kErrorForgery[n / 2 % 4] + kForgedRecord : kQuestionForgery;
  datagram[0] = static_cast<char>(id >> 8);
  datagram[1] = static_cast<char>(id & 0xFF);
  return datagram;
}

// Junk of every kind, with guessed identifiers: forgeries, cut-short answers, and datagrams of
// random bytes as large as a plain DNS answer may be, which fill a queue fastest.
std::string Junk(std::uint16_t id, std::uint64_t n) {
  std::string datagram = Forgery(id, n);
  switch (n % 3) {
    case 0:
      return datagram;
    case 1:
      return datagram.substr(0, 12 + n % 9);
    default:
      datagram.resize(512);
      for (char& c : datagram) c = static_cast<char>(c * 31 + static_cast<char>(n));
      return datagram;
  }
}

class ForgeryFloodTest : public test::FloodSuite {};

TEST_F(ForgeryFloodTest, AFloodWhileTheServerTakes50MsHasNoForgeryTaken) {
  constexpr int kQueries = 300;
  DnsResponder server = Server(50ms);
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(server.Port());
  // Half the flood goes to guessed ports, half to every port the resolver has shown: the one it
  // holds from creation, which a scan would find, and the port of each query once it is over.
  BlindForger::Aim aim = test::SparingServerPorts(server);
  aim.known.push_back(static_cast<std::uint16_t>(ns.LocalPort()));
  BlindForger forger(server.DuplicateServerSocket(), Forgery, aim);
  ASSERT_TRUE(forger.WaitUntilSent(1000, 10s));

  int taken = 0, lost = 0;
  const std::uint64_t sent_before = forger.Sent();
  const auto start = Clock::now();
  for (int i = 0; i < kQueries; ++i) {
    try {
      ns.Query(kName);
      if (ns.Result().ToText() != kRealAddress) ++taken;
    } catch (const Error& e) {
      ++lost;
      ADD_FAILURE() << i << ": " << e.description();
    }
    forger.Learn(static_cast<std::uint16_t>(ns.LocalPort()));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto sent = static_cast<double>(forger.Sent() - sent_before);
  Report("forgeries_sent", sent);
  Report("forgeries_per_second", sent / seconds);
  Report("forgeries_per_query", sent / kQueries);
  Report("seconds_per_query", seconds / kQueries);
  Report("forgeries_taken", taken);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(lost, 0);
  // The attack did run all along.
  EXPECT_GT(sent, 10.0 * kQueries);
}

TEST_F(ForgeryFloodTest, JunkWhileIdleAndAnOngoingFloodLoseNoQuery) {
  constexpr int kQueries = 10;
  constexpr std::uint64_t kJunkWhileIdle = 25000;
  DnsResponder server = Server(0ms);
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(server.Port());
  ns.Timeout(2);
  // The forger knows every port the resolver has shown: the one it held from creation, which a
  // scan would find, and then the port of each query once it is over.
  BlindForger::Aim aim = test::SparingServerPorts(server);
  aim.known.push_back(static_cast<std::uint16_t>(ns.LocalPort()));
  ASSERT_TRUE(ns.Query(kName));
  aim.known.push_back(static_cast<std::uint16_t>(ns.LocalPort()));
  // Two of them, to flood as fast as the server's side can.
  BlindForger forger(server.DuplicateServerSocket(), Junk, aim);
  BlindForger second_forger(server.DuplicateServerSocket(), Junk, aim);

  // Nothing reads the resolver's sockets meanwhile: this thread lets no event run.
  ASSERT_TRUE(forger.WaitUntilSent(kJunkWhileIdle / 2, 30s));
  ASSERT_TRUE(second_forger.WaitUntilSent(kJunkWhileIdle / 2, 30s));
  int answered = 0;
  double slowest_ms = 0;
  const std::uint64_t sent_before = forger.Sent() + second_forger.Sent();
  const auto start = Clock::now();
  for (int i = 0; i < kQueries; ++i) {
    const auto query_start = Clock::now();
    try {
      ns.Query(kName);
      if (ns.Result().ToText() == kRealAddress) ++answered;
    } catch (const Error& e) {
      ADD_FAILURE() << i << ": " << e.description();
    }
    slowest_ms = std::max(
        slowest_ms, std::chrono::duration<double, std::milli>(Clock::now() - query_start).count());
    forger.Learn(static_cast<std::uint16_t>(ns.LocalPort()));
    second_forger.Learn(static_cast<std::uint16_t>(ns.LocalPort()));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Report("junk_while_idle", static_cast<double>(sent_before));
  Report("junk_during_queries",
         static_cast<double>(forger.Sent() + second_forger.Sent() - sent_before));
  Report("queries_answered", answered);
  Report("slowest_query_ms", slowest_ms);
  Report("mean_query_ms", seconds * 1000 / kQueries);
  EXPECT_EQ(answered, kQueries);
}

}  // namespace
}  // namespace corvane
