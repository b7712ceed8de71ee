// Attacks on the lifetime of the resolvers' ports, each test in a network namespace of its own
// (skipped without the privilege to create one): forged ICMP port unreachables, blind and aimed;
// forged answers flooded at the ports an attacker has learnt; and a local firewall that drops
// queries as they are sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/message_decoder.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/bulk_run.h"
#include "fixtures/dns_responder.h"
#include "fixtures/flood_suite.h"
#include "fixtures/icmp_forger.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using resolver::BulkOptions;
using resolver::BulkResolver;
using resolver::BulkResult;
using test::DnsResponder;
using test::IcmpForger;
using test::ScriptedReply;
using Outcome = resolver::BulkResult::Outcome;
namespace dns = test::dns;

constexpr const char* kRealAddress = "192.0.2.1";
constexpr std::size_t kOptLength = 11;

// The server: every query answered with the real address after `delay`.
DnsResponder Server(std::chrono::milliseconds delay) {
  return DnsResponder([delay](std::string_view query) {
    // The answer echoes the question, not the query's OPT record behind it.
    const std::string_view bare =
        query.size() > 11 && query[11] == 1 ? query.substr(0, query.size() - kOptLength) : query;
    return std::vector<ScriptedReply>{
        {dns::AnswerTo(bare, {.answer = {dns::ARecord(dns::kQuestionName, kRealAddress)}}), delay}};
  });
}

struct Tally {
  int right = 0, wrong = 0, errors = 0, unanswered = 0, asked_again = 0;
};

Tally Count(const std::vector<BulkResult>& results) {
  Tally tally;
  for (const BulkResult& r : results) {
    if (r.tries > 1) ++tally.asked_again;
    if (r.outcome == Outcome::kError) {
      ++tally.errors;
    } else if (r.outcome == Outcome::kNoReply) {
      ++tally.unanswered;
    } else if (DecodeSimpleResult(r.message) == kRealAddress) {
      ++tally.right;
    } else {
      ++tally.wrong;
    }
  }
  return tally;
}

// Every port the server has heard a query from, as the server's log gives them, from `seen` on.
std::vector<std::uint16_t> NewPorts(const DnsResponder& server, std::size_t& seen,
                                    std::set<std::uint16_t>& known) {
  std::vector<std::uint16_t> fresh;
  const std::vector<test::ReceivedQuery> queries = server.Queries();
  for (; seen < queries.size(); ++seen) {
    if (known.insert(queries[seen].sender_port).second) fresh.push_back(queries[seen].sender_port);
  }
  return fresh;
}

class BulkAttackTest : public test::FloodSuite {};

TEST_F(BulkAttackTest, ABlindSweepOfForgedRefusalsEndsNoQuestion) {
  // Every port, over and over, refused in the server's name while the names are asked: each
  // refusal retires its socket and sends the questions waiting there again from fresh ports,
  // and the server's answer to the earlier try is still taken.
  // Names are asked 2,000 at a time until the sweep has been over every port three times
  // meanwhile (or 20 s have passed on a loaded machine).
  constexpr std::size_t kNames = 2000;
  DnsResponder server = Server(1ms);
  IcmpForger forger({.server_port = server.Port()});
  if (forger.Failure()) GTEST_SKIP() << *forger.Failure();
  forger.StartSweep();
  ASSERT_TRUE(forger.WaitForSweeps(1, 30s));
  BulkOptions options;
  options.servers = {{DnsResponder::kAddress, server.Port()}};
  BulkResolver bulk(options);
  const std::uint64_t sent_before = forger.Sent(), sweeps_before = forger.Sweeps();
  std::vector<BulkResult> results;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (forger.Sweeps() < sweeps_before + 3 && std::chrono::steady_clock::now() < give_up) {
    for (BulkResult& r : test::ResolveAll(bulk, test::BulkNames(kNames))) {
      results.push_back(std::move(r));
    }
  }
  const Tally tally = Count(results);
  Report("names", static_cast<double>(results.size()));
  Report("refusals_forged", static_cast<double>(forger.Sent() - sent_before));
  Report("names_asked_again", tally.asked_again);
  EXPECT_GE(forger.Sweeps(), sweeps_before + 1);  // every port was refused while names were asked
  EXPECT_EQ(tally.errors, 0);
  EXPECT_EQ(tally.unanswered, 0);
  EXPECT_EQ(tally.right, static_cast<int>(results.size()));
}

TEST_F(BulkAttackTest, ForgedRefusalsAtEveryLearntPortEndNoQuestion) {
  // The forger is told each port as the server hears it, and refuses it at once, a few times.
  constexpr std::size_t kNames = 2000;
  DnsResponder server = Server(5ms);
  IcmpForger forger({.server_port = server.Port()});
  if (forger.Failure()) GTEST_SKIP() << *forger.Failure();
  BulkOptions options;
  options.servers = {{DnsResponder::kAddress, server.Port()}};
  BulkResolver bulk(options);
  std::size_t seen = 0;
  std::set<std::uint16_t> known;
  const Tally tally = Count(test::ResolveAll(bulk, test::BulkNames(kNames), [&] {
    for (const std::uint16_t port : NewPorts(server, seen, known)) {
      for (int i = 0; i < 3; ++i) forger.Refuse(port);
    }
  }));
  Report("refusals_forged", static_cast<double>(forger.Sent()));
  Report("names_asked_again", tally.asked_again);
  EXPECT_EQ(tally.errors, 0);
  EXPECT_EQ(tally.right, static_cast<int>(kNames));
  EXPECT_GT(tally.asked_again, 0);  // the refusals did reach the resolver
}

TEST_F(BulkAttackTest, ARefusingServerStillEndsItsQuestionsRefused) {
  // What the forger cannot do, a closed port does: every try refused ends the question, told,
  // once the last try's deadline has passed without an answer.
  std::uint16_t closed;
  {
    DnsResponder gone = Server(0ms);
    closed = gone.Port();
  }
  BulkOptions options;
  options.servers = {{DnsResponder::kAddress, closed}};
  options.first_timeout_ms = 50;
  BulkResolver bulk(options);
  const Tally tally = Count(test::ResolveAll(bulk, test::BulkNames(100)));
  EXPECT_EQ(tally.errors, 100);
}

// Floods each port it is told, from a while after it was told, with `count` forged answers
// carrying guessed identifiers, sent from the server's own socket: an attacker who learns the
// ports a resolver uses (a side channel, a packet seen on the way) and takes a little time to
// aim. The ports under flood take their forgeries in turn, so a port learnt late waits for
// nobody's flood to end.
class LearntPortFlooder {
 public:
  using Forge = std::string (*)(std::uint16_t identifier);

  LearntPortFlooder(int socket, Forge forge, std::chrono::milliseconds after, int count)
      : socket_(socket), forge_(forge), after_(after), count_(count) {
    thread_ = std::thread([this] { Run(); });
  }
  ~LearntPortFlooder() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    ::close(socket_);
  }
  LearntPortFlooder(const LearntPortFlooder&) = delete;
  LearntPortFlooder& operator=(const LearntPortFlooder&) = delete;

  void Learn(std::uint16_t port) {
    {
      const std::lock_guard lock(mutex_);
      learnt_.emplace_back(std::chrono::steady_clock::now() + after_, port);
    }
    changed_.notify_all();
  }
  std::uint64_t Sent() const noexcept { return sent_.load(); }

 private:
  struct Target {
    std::uint16_t port;
    int left;
  };

  void Run() {
    std::mt19937 random(0x5EED);
    std::uniform_int_distribution<int> id_guess(0, 65535);
    std::vector<Target> flooded;
    std::size_t turn = 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (std::uint64_t n = 0;; ++n) {
      if (flooded.empty() || n % 64 == 0) {
        std::unique_lock lock(mutex_);
        if (flooded.empty()) {
          // Nothing to flood: wait for the next port to come due.
          changed_.wait(lock, [&] { return stop_ || !learnt_.empty(); });
          if (stop_) return;
          changed_.wait_until(lock, learnt_.front().first, [&] { return stop_; });
        }
        if (stop_) return;
        const auto now = std::chrono::steady_clock::now();
        while (!learnt_.empty() && learnt_.front().first <= now) {
          flooded.push_back({learnt_.front().second, count_});
          learnt_.pop_front();
        }
        if (flooded.empty()) continue;
      }
      Target& target = flooded[turn++ % flooded.size()];
      to.sin_port = htons(target.port);
      const std::string datagram = forge_(static_cast<std::uint16_t>(id_guess(random)));
      if (::sendto(socket_, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) {
        sent_.fetch_add(1, std::memory_order_relaxed);
      }
      if (--target.left == 0) {
        target = flooded.back();
        flooded.pop_back();
      }
    }
  }

  int socket_;
  Forge forge_;
  std::chrono::milliseconds after_;
  int count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint16_t>> learnt_;
  bool stop_ = false;
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

// "No such name", without a question and without records: the one error answer the checks let
// through without the question, so only the port and the identifier stand in its way.
std::string NxdomainForgery(std::uint16_t identifier) {
  return dns::Header(identifier, dns::kFlagQR | dns::kFlagRD | dns::kRcodeNameError, 0, 0, 0, 0);
}

TEST_F(BulkAttackTest, ForgedAnswersFloodedAtLearntPortsAreNeverTaken) {
  struct Case {
    const char* what;
    std::size_t queries_per_socket;  // 0: the default
    std::chrono::milliseconds flood_after;
    // The server's time to answer: the queries of a port are all answered before its flood
    // comes, when the port stops taking them in time.
    std::chrono::milliseconds server_delay;
  };
  const Case cases[] = {
      // A port takes queries for 250 ms at most: 300 ms after its first, it has nothing waiting.
      {"default ports, flooded 300 ms after their first query", 0, 300ms, 10ms},
      // A port per query lives only as long as its query, which a prompt server answers before
      // the flood can come.
      {"a port per query, flooded at once", 1, 0ms, 0ms},
  };
  constexpr std::size_t kNames = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DnsResponder server = Server(c.server_delay);
    LearntPortFlooder flooder(server.DuplicateServerSocket(), NxdomainForgery, c.flood_after, 8192);
    BulkOptions options;
    options.servers = {{DnsResponder::kAddress, server.Port()}};
    options.window = 4;
    if (c.queries_per_socket != 0) options.queries_per_socket = c.queries_per_socket;
    BulkResolver bulk(options);
    // Every query's port is flooded, 8,192 forgeries each: a port that carries several queries
    // gets a flood for each.
    std::size_t seen = 0;
    std::set<std::uint16_t> ports;
    const Tally tally = Count(test::ResolveAll(bulk, test::BulkNames(kNames), [&] {
      const std::vector<test::ReceivedQuery> queries = server.Queries();
      for (; seen < queries.size(); ++seen) {
        flooder.Learn(queries[seen].sender_port);
        ports.insert(queries[seen].sender_port);
      }
    }));
    Report("ports_flooded", static_cast<double>(ports.size()));
    Report("forgeries_sent", static_cast<double>(flooder.Sent()));
    Report("forgeries_taken", tally.wrong);
    EXPECT_EQ(tally.wrong, 0);
    EXPECT_EQ(tally.right, static_cast<int>(kNames));
  }
}

// Runs nft with `script` on its input: nothing, or why it could not.
std::optional<std::string> Nft(const std::string& script) {
  FILE* nft = ::popen("nft -f - 2>&1", "w");
  if (nft == nullptr) return "nft could not be started";
  std::fputs(script.c_str(), nft);
  const int status = ::pclose(nft);
  if (status != 0) return "nft refused the rules (is nftables installed?)";
  return std::nullopt;
}

TEST_F(BulkAttackTest, QueriesAFirewallDropsAreAskedAgain) {
  // A rule of the local firewall drops one query in ten as it is sent: sendmmsg fails with EPERM
  // for it, which is a lost datagram like any other, not the end of the question or of the rest
  // of its batch.
  DnsResponder server = Server(0ms);
  const std::string table =
      "table inet corvane_drop {\n"
      "  chain out {\n"
      "    type filter hook output priority 0; policy accept;\n"
      "    udp dport " +
      std::to_string(server.Port()) +
      " numgen random mod 10 == 0 counter drop\n"
      "  }\n"
      "}\n";
  if (const auto why = Nft(table)) GTEST_SKIP() << *why;
  constexpr std::size_t kNames = 2000;
  BulkOptions options;
  options.servers = {{DnsResponder::kAddress, server.Port()}};
  options.first_timeout_ms = 20;
  options.tries = 8;  // so that no name loses every try to the rule (1 in 10^8)
  BulkResolver bulk(options);
  const Tally tally = Count(test::ResolveAll(bulk, test::BulkNames(kNames)));
  Nft("delete table inet corvane_drop\n");
  Report("names_asked_again", tally.asked_again);
  EXPECT_EQ(tally.errors, 0);
  EXPECT_EQ(tally.right, static_cast<int>(kNames));
  EXPECT_GT(tally.asked_again, 0);  // the rule did drop queries
}

TEST_F(BulkAttackTest, ExtendedNSLookupAsksAgainFromAFreshPortAfterARefusal) {
  // Extended mode ends a query at a refusal, but only at the second: the first, forged here as
  // soon as the server has heard the query, is followed by the same query from a fresh port.
  DnsResponder server = Server(500ms);
  IcmpForger forger({.server_port = server.Port()});
  if (forger.Failure()) GTEST_SKIP() << *forger.Failure();
  std::thread refuse_first([&] {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (server.Queries().empty() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(1ms);
    }
    if (!server.Queries().empty()) forger.Refuse(server.Queries().front().sender_port);
  });
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(server.Port());
  ns.AllTypes(true);
  ns.Timeout(10);
  ns.Query("www.corvane.test");
  refuse_first.join();
  EXPECT_EQ(ns.Result().ToText(), kRealAddress);
  const std::vector<test::ReceivedQuery> queries = server.Queries();
  ASSERT_EQ(queries.size(), 2U);
  EXPECT_NE(queries[0].sender_port, queries[1].sender_port);
  EXPECT_EQ(queries[0].bytes, queries[1].bytes);
  EXPECT_EQ(ns.LocalPort(), queries[1].sender_port);
}

}  // namespace
}  // namespace corvane
