// The bulk resolver against servers that misbehave: scripted loopback responders that stay
// silent, stall, refuse, answer late, send junk and forgeries from the server's own address and
// port, refuse EDNS or truncate; and against Knot when one of several servers fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/message_decoder.h"
#include "fixtures/bulk_run.h"
#include "fixtures/dns_responder.h"
#include "fixtures/knot_suite.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using resolver::BulkOptions;
using resolver::BulkQuestion;
using resolver::BulkResolver;
using resolver::BulkResult;
using test::DnsResponder;
using test::ScriptedReply;
using Outcome = resolver::BulkResult::Outcome;
namespace dns = test::dns;

// A DNS header is six 16-bit words, so the question's name starts at this offset.
constexpr std::size_t kHeader = 12;
constexpr std::uint16_t kTypeOpt = 41;
constexpr std::uint16_t kRcodeFormErr = 1, kRcodeNotImp = 4;

// The order of the ports becomes the order of the servers, and so the index a result reports as
// its server: for two ports, 0 is the first and 1 the second. Every option not set here keeps its
// default.
BulkOptions OptionsFor(std::initializer_list<std::uint16_t> ports) {
  BulkOptions options;
  for (const std::uint16_t port : ports) options.servers.push_back({"127.0.0.1", port});
  return options;
}

// The name a query asks about, as dotted text.
std::string AskedName(std::string_view query) {
  std::string name;
  for (std::size_t at = kHeader; at < query.size() && query[at] != 0;) {
    // Through unsigned char, because a plain char may be signed and a byte above 127 would turn
    // into a huge length.
    const auto length = static_cast<unsigned char>(query[at]);
    if (!name.empty()) name += '.';
    name.append(query.substr(at + 1, length));
    at += 1 + length;
  }
  return name;
}

// Byte 11 is the low byte of the additional count. One additional record is taken to be the OPT
// record; its type is not looked at.
bool HasOpt(std::string_view query) { return query.size() >= kHeader && query[11] == 1; }

// The query without its OPT record (of 11 bytes, no options), for the responder's answers, which
// echo everything behind the header as the question.
std::string_view Bare(std::string_view query) {
  // The 11 bytes are the root name (1), type (2), class (2), TTL (4) and data length (2). Only the
  // tail is dropped: the header in the view still counts one additional record. The view points
  // into the caller's query and must not outlive it.
  return HasOpt(query) ? query.substr(0, query.size() - 11) : query;
}

// The answer every scripted server gives: one address for whatever is asked.
std::string AddressAnswer(std::string_view query) {
  return dns::AnswerTo(Bare(query), {.answer = {dns::ARecord(dns::kQuestionName, "192.0.2.1")}});
}

// Waits (bounded) until the responder has received `count` queries.
bool ReceivedAtLeast(const DnsResponder& responder, std::size_t count) {
  // The resolver can finish while its last datagrams are still unread by the responder, so a count
  // taken at once could fall short. The steady clock keeps the limit right if the system time is
  // changed.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (responder.Queries().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A loopback UDP port that nobody holds: a datagram sent there draws a port unreachable.
std::uint16_t GonePort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  // The port stays 0 from the zeroed address, which lets the system choose a free one. getsockname
  // then reads the choice back, and closing the socket leaves nobody listening there.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(BulkSilentServerTest, EveryNameGivesUpAfterExactlyItsTries) {
  // An empty list of replies means silence: the query is received and recorded, but nothing is
  // sent back.
  DnsResponder silent([](std::string_view) { return std::vector<ScriptedReply>{}; });
  for (const int tries : {1, 3}) {
    SCOPED_TRACE(testing::Message() << tries << " tries");
    BulkOptions options = OptionsFor({silent.Port()});
    options.tries = tries;
    options.first_timeout_ms = 10;
    // One responder serves both rounds and keeps its record, so each round counts from here: the
    // first adds 300 queries, the second 900 more.
    const std::size_t before = silent.Queries().size();
    BulkResolver bulk(options);
    const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(300));
    ASSERT_EQ(results.size(), 300U);
    for (const BulkResult& r : results) {
      EXPECT_EQ(r.outcome, Outcome::kNoReply);
      EXPECT_EQ(r.tries, tries);
      EXPECT_TRUE(r.message.empty());
      EXPECT_FALSE(r.error.has_value());
    }
    ASSERT_TRUE(ReceivedAtLeast(silent, before + 300U * tries));
    const std::vector<test::ReceivedQuery> queries = silent.Queries();
    std::map<std::string, int> asked;
    // Every query must name one of the 300 questions, and each name must come up exactly as often
    // as there are tries. A total alone would not notice one name asked four times and another
    // twice.
    for (std::size_t i = before; i < queries.size(); ++i) ++asked[AskedName(queries[i].bytes)];
    EXPECT_EQ(asked.size(), 300U);
    for (const auto& [name, count] : asked) EXPECT_EQ(count, tries) << name;
  }
}

TEST(BulkSilentServerTest, PortsChangeAndNoSocketCarriesAnIdentifierTwice) {
  DnsResponder silent([](std::string_view) { return std::vector<ScriptedReply>{}; });
  BulkOptions options = OptionsFor({silent.Port()});
  // The number of tries is left at its default. The 1,200 queries awaited below for 400 names mean
  // three for each.
  options.first_timeout_ms = 10;
  options.queries_per_socket = 8;
  BulkResolver bulk(options);
  test::ResolveAll(bulk, test::BulkNames(400));
  ASSERT_TRUE(ReceivedAtLeast(silent, 1200));
  std::map<std::uint16_t, std::set<std::uint16_t>> identifiers_by_port;
  std::map<std::uint16_t, std::size_t> queries_by_port;
  for (const test::ReceivedQuery& q : silent.Queries()) {
    // A set drops repeats, so its size equals the number of queries from that port only if no
    // identifier was used there twice.
    identifiers_by_port[q.sender_port].insert(dns::IdOf(q.bytes));
    ++queries_by_port[q.sender_port];
  }
  // 1,200 queries, 8 a socket: 150 sockets, on ports drawn at random (a port drawn twice is rare).
  EXPECT_GE(queries_by_port.size(), 140U);
  for (const auto& [port, count] : queries_by_port) {
    EXPECT_GE(port, 1024);
    // A port drawn again by a later socket may add its queries; one socket alone carries 8.
    EXPECT_EQ(identifiers_by_port[port].size(), count) << port;
  }
}

TEST(BulkSilentServerTest, APortTakesNoQueryPastItsLifetime) {
  // One question at a time, each given up after 20 ms: a port that takes queries for 50 ms from
  // its first carries 3 at most (the 4th comes 60 ms after the first, or later on a loaded
  // machine), whatever queries_per_socket allows; without a lifetime one port carries them all.
  DnsResponder silent([](std::string_view) { return std::vector<ScriptedReply>{}; });
  struct Case {
    int lifetime_ms;
    std::size_t most_per_port;
  };
  for (const Case c : {Case{50, 3}, Case{0, 20}}) {
    SCOPED_TRACE(testing::Message() << "lifetime " << c.lifetime_ms << " ms");
    BulkOptions options = OptionsFor({silent.Port()});
    options.window = 1;
    options.tries = 1;
    options.first_timeout_ms = 20;
    options.sockets_per_server = 1;
    options.queries_per_socket = 1000;
    options.socket_lifetime_ms = c.lifetime_ms;
    const std::size_t before = silent.Queries().size();
    {
      BulkResolver bulk(options);
      test::ResolveAll(bulk, test::BulkNames(20));
    }
    ASSERT_TRUE(ReceivedAtLeast(silent, before + 20));
    const std::vector<test::ReceivedQuery> queries = silent.Queries();
    std::map<std::uint16_t, std::size_t> queries_by_port;
    for (std::size_t i = before; i < queries.size(); ++i) ++queries_by_port[queries[i].sender_port];
    std::size_t most = 0;
    for (const auto& [port, count] : queries_by_port) most = std::max(most, count);
    if (c.lifetime_ms == 0) {
      EXPECT_EQ(most, c.most_per_port);
    } else {
      EXPECT_LE(most, c.most_per_port);
      EXPECT_GE(queries_by_port.size(), 20 / c.most_per_port);
    }
  }
}

TEST(BulkSilentServerTest, AStalledServerHoldsNoMoreThanTheWindowAndItsResults) {
  DnsResponder stalled([](std::string_view) { return std::vector<ScriptedReply>{}; });
  for (const std::size_t reorder_windows : {0, 4}) {
    for (const bool ordered : {true, false}) {
      SCOPED_TRACE(testing::Message() << (ordered ? "in input order" : "as they finish") << ", "
                                      << reorder_windows << " windows of results");
      BulkOptions options = OptionsFor({stalled.Port()});
      options.window = 25;
      options.tries = 2;
      options.first_timeout_ms = 5;
      options.ordered = ordered;
      options.reorder_windows = reorder_windows;
      BulkResolver bulk(options);
      std::size_t most_pending = 0;
      const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(500), [&] {
        most_pending = std::max(most_pending, bulk.Pending());
      });
      EXPECT_EQ(results.size(), 500U);
      EXPECT_LE(most_pending, 25U * (1 + reorder_windows));
      EXPECT_GT(most_pending, 0U);
    }
  }
}

TEST(BulkSilentServerTest, QuestionsBeyondTheWindowWaitTheirTurn) {
  DnsResponder stalled([](std::string_view) { return std::vector<ScriptedReply>{}; });
  BulkOptions options = OptionsFor({stalled.Port()});
  options.window = 10;
  options.tries = 1;
  options.first_timeout_ms = 200;
  BulkResolver bulk(options);
  // Submit takes questions beyond the window and keeps them. HasRoom() only tells the caller that
  // the window is full, and Pending() counts the waiting questions as well as those sent, hence 30
  // rather than 10.
  for (BulkQuestion& q : test::BulkNames(30)) bulk.Submit(std::move(q));
  EXPECT_FALSE(bulk.HasRoom());
  EXPECT_EQ(bulk.Pending(), 30U);
  // Well within the first timeout: only the window's questions have gone out.
  for (int i = 0; i < 10; ++i) bulk.Pump(5);
  ASSERT_TRUE(ReceivedAtLeast(stalled, 10));
  // The wait above proves that at least ten went out; this proves that the other twenty did not.
  EXPECT_EQ(stalled.Queries().size(), 10U);
  std::vector<BulkResult> results;
  while (!bulk.Idle()) {
    // With a single try each, the questions time out and make room for those waiting, so 30
    // questions cost 30 queries. The results are drained after each pump until nothing is left
    // open.
    bulk.Pump();
    while (auto r = bulk.Take()) results.push_back(std::move(*r));
  }
  ASSERT_EQ(results.size(), 30U);
  // The order of results is left at its default, which must be the order of submission.
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].index, i);
  EXPECT_EQ(stalled.Queries().size(), 30U);
}

// The queries the responder received for `name`, in order.
std::vector<test::ReceivedQuery> QueriesFor(const DnsResponder& responder, std::string_view name) {
  std::vector<test::ReceivedQuery> found;
  for (test::ReceivedQuery& q : responder.Queries()) {
    if (AskedName(q.bytes) == name) found.push_back(std::move(q));
  }
  return found;
}

// A question to a silent server that gives up only after `timeout_ms`, the configured wait: while
// it is unfinished, no wait of that length has passed since it went out. The tests below tell by
// it that a wait was learned, without timing anything themselves.
class Reference {
 public:
  explicit Reference(int timeout_ms) {
    BulkOptions options = OptionsFor({silent_.Port()});
    options.tries = 1;
    options.first_timeout_ms = timeout_ms;
    bulk_ = std::make_unique<BulkResolver>(options);
    bulk_->Submit({"reference.test"});
  }
  // Still waiting for its answer.
  bool Waiting() { return !bulk_->Take().has_value() && bulk_->Pending() == 1; }

 private:
  DnsResponder silent_{[](std::string_view) { return std::vector<ScriptedReply>{}; }};
  std::unique_ptr<BulkResolver> bulk_;
};

// How a caller drives the resolver: Pump() and Take(), Pump() and on_result, or no Pump() at
// all (the thread's pump alone, as another object's wait runs it) and Take().
enum class Driver { kTake, kOnResult, kThreadPump };

const char* Name(Driver driver) {
  switch (driver) {
    case Driver::kTake:
      return "Take";
    case Driver::kOnResult:
      return "on_result";
    case Driver::kThreadPump:
      return "the thread's pump";
  }
  return "?";
}

// Every question submitted as the resolver has room, and every result, in the order given.
std::vector<BulkResult> ResolveBy(Driver driver, BulkOptions options,
                                  std::vector<BulkQuestion> questions) {
  std::vector<BulkResult> results;
  if (driver == Driver::kTake) {
    BulkResolver bulk(options);
    return test::ResolveAll(bulk, std::move(questions));
  }
  if (driver == Driver::kOnResult) {
    options.on_result = [&results](BulkResult r) { results.push_back(std::move(r)); };
  }
  BulkResolver bulk(options);
  const auto pump = [&] {
    if (driver == Driver::kOnResult) {
      bulk.Pump();
      return;
    }
    PumpEvents();
    while (auto r = bulk.Take()) results.push_back(std::move(*r));
  };
  for (BulkQuestion& q : questions) {
    while (!bulk.HasRoom()) pump();
    bulk.Submit(std::move(q));
  }
  while (!bulk.Idle()) pump();
  return results;
}

TEST(BulkOrderTest, NamesBehindOneWaitingForItsRetryAreAskedMeanwhileAndComeOutInOrder) {
  // The server loses the first query for n3 and answers every other at once.
  const std::string lost = "n3.bulk.corvane.test";
  for (const Driver driver : {Driver::kTake, Driver::kOnResult, Driver::kThreadPump}) {
    SCOPED_TRACE(Name(driver));
    std::atomic<bool> dropped{false};
    DnsResponder lossy([&](std::string_view q) {
      if (AskedName(q) == lost && !dropped.exchange(true)) return std::vector<ScriptedReply>{};
      return std::vector<ScriptedReply>{{AddressAnswer(q)}};
    });
    BulkOptions options = OptionsFor({lossy.Port()});
    options.window = 10;
    options.tries = 2;
    options.first_timeout_ms = 30000;
    options.min_timeout_ms = 200;
    Reference reference(options.first_timeout_ms);
    const std::vector<BulkResult> results = ResolveBy(driver, options, test::BulkNames(300));
    ASSERT_EQ(results.size(), 300U);
    for (std::size_t i = 0; i < results.size(); ++i) {
      ASSERT_EQ(results[i].index, i);
      ASSERT_EQ(results[i].outcome, Outcome::kAnswer) << results[i].question.name;
    }
    const std::vector<test::ReceivedQuery> asked = QueriesFor(lossy, lost);
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(results[3].tries, 2);
    EXPECT_EQ(dns::IdOf(results[3].message), dns::IdOf(asked[1].bytes));
    // The retry went out after what the answers taught, not after the configured 30 s.
    EXPECT_TRUE(reference.Waiting());
    // While n3 waited, the names behind it went on beyond the window (at most 9 could before,
    // when the finished results held it), and no further than the results beside it allow: 10
    // in flight and 80 waiting, n3 among them.
    std::set<std::string> meanwhile;  // names behind n3, asked between its two queries
    const std::set<std::string> before = {"n0.bulk.corvane.test", "n1.bulk.corvane.test",
                                          "n2.bulk.corvane.test"};
    bool between = false;
    for (const test::ReceivedQuery& q : lossy.Queries()) {
      const std::string name = AskedName(q.bytes);
      if (name == lost) {
        if (between) break;
        between = true;
      } else if (between && before.count(name) == 0) {
        meanwhile.insert(name);
      }
    }
    EXPECT_GT(meanwhile.size(), options.window);
    EXPECT_LE(meanwhile.size(), options.window * (1 + options.reorder_windows) - 1);
  }
}

TEST(BulkOrderTest, WhenTheResultsBesideTheWindowAreFullSendingWaits) {
  // n0 is never answered, every other name at once; n0 waits the configured 30 s.
  DnsResponder server([](std::string_view q) {
    if (AskedName(q) == "n0.bulk.corvane.test") return std::vector<ScriptedReply>{};
    return std::vector<ScriptedReply>{{AddressAnswer(q)}};
  });
  for (const bool by_callback : {false, true}) {
    SCOPED_TRACE(by_callback ? "on_result" : "Take");
    const std::size_t before = server.Queries().size();
    BulkOptions options = OptionsFor({server.Port()});
    options.window = 10;
    options.reorder_windows = 4;
    options.tries = 1;
    options.first_timeout_ms = 30000;
    options.min_timeout_ms = 30000;
    std::size_t handed = 0;
    if (by_callback) options.on_result = [&handed](BulkResult) { ++handed; };
    BulkResolver bulk(options);
    std::vector<BulkQuestion> names = test::BulkNames(200);
    std::size_t submitted = 0;
    const auto work = [&] {
      while (bulk.HasRoom() && submitted < names.size()) bulk.Submit(names[submitted++]);
      bulk.Pump(5);
      if (!by_callback) {
        EXPECT_FALSE(bulk.Take().has_value());
      }
    };
    // The window and 4 windows beside it: n0 and 49 behind it.
    for (int pass = 0; pass < 2000 && server.Queries().size() < before + 50; ++pass) work();
    for (int pass = 0; pass < 20; ++pass) work();
    EXPECT_EQ(server.Queries().size(), before + 50);
    EXPECT_EQ(submitted, 50U);
    EXPECT_EQ(bulk.Pending(), 50U);
    EXPECT_FALSE(bulk.HasRoom());
    EXPECT_EQ(handed, 0U);
  }
}

TEST(BulkLearnedWaitTest, TriesSentBeforeAnyAnswerAreAskedAgainAfterTheWaitLearnedSince) {
  // The whole work goes out at once, before any answer: every try waits the configured 30 s
  // then. The answers that come teach a wait of about 200 ms, which the lost one is held to.
  for (const Driver driver : {Driver::kTake, Driver::kOnResult, Driver::kThreadPump}) {
    SCOPED_TRACE(Name(driver));
    std::atomic<bool> dropped{false};
    DnsResponder lossy([&dropped](std::string_view q) {
      if (AskedName(q) == "n3.bulk.corvane.test" && !dropped.exchange(true)) {
        return std::vector<ScriptedReply>{};
      }
      return std::vector<ScriptedReply>{{AddressAnswer(q)}};
    });
    BulkOptions options = OptionsFor({lossy.Port()});
    options.window = 20;
    options.tries = 2;
    options.first_timeout_ms = 30000;
    options.min_timeout_ms = 200;
    Reference reference(options.first_timeout_ms);
    const std::vector<BulkResult> results = ResolveBy(driver, options, test::BulkNames(10));
    ASSERT_EQ(results.size(), 10U);
    ASSERT_EQ(results[3].outcome, Outcome::kAnswer);
    EXPECT_EQ(results[3].tries, 2);
    EXPECT_TRUE(reference.Waiting());
  }
}

TEST(BulkLearnedWaitTest, ASteadilySlowServerIsAskedOnceAndALostQueryAgainSoon) {
  // Every answer comes 300 ms after its query, which a wait of the 200 ms floor alone would not
  // see out. The first query for n45 is lost, and n55 is never answered.
  std::atomic<bool> dropped{false};
  DnsResponder slow([&dropped](std::string_view q) {
    const std::string name = AskedName(q);
    if (name == "n55.bulk.corvane.test" ||
        (name == "n45.bulk.corvane.test" && !dropped.exchange(true))) {
      return std::vector<ScriptedReply>{};
    }
    return std::vector<ScriptedReply>{{AddressAnswer(q), 300ms}};
  });
  BulkOptions options = OptionsFor({slow.Port()});
  options.window = 20;
  options.tries = 2;
  options.first_timeout_ms = 10000;
  options.min_timeout_ms = 200;
  Reference reference(options.first_timeout_ms);
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(60));
  ASSERT_EQ(results.size(), 60U);
  for (const BulkResult& r : results) {
    SCOPED_TRACE(r.question.name);
    if (r.index == 55) {
      // It still gives up after its tries, and within the configured waits.
      EXPECT_EQ(r.outcome, Outcome::kNoReply);
      EXPECT_EQ(r.tries, 2);
      continue;
    }
    ASSERT_EQ(r.outcome, Outcome::kAnswer);
    EXPECT_EQ(r.tries, r.index == 45 ? 2 : 1);
  }
  EXPECT_EQ(slow.Queries().size(), 60U + 2);
  EXPECT_TRUE(reference.Waiting());
}

TEST(BulkRefusedPortTest, ANameEveryServerRefusedIsAnError) {
  const std::uint16_t gone = GonePort();
  for (const std::size_t servers : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(testing::Message() << servers << " servers");
    BulkOptions options = OptionsFor({gone});
    if (servers == 2) options.servers.push_back({"127.0.0.1", GonePort()});
    // A refused try is asked again at once, from a fresh port; once every try of every server
    // is refused, the question waits out its last try's deadline (an answer may still come, if
    // the refusals were forged) and ends refused.
    options.first_timeout_ms = 50;
    BulkResolver bulk(options);
    const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(50));
    ASSERT_EQ(results.size(), 50U);
    for (const BulkResult& r : results) {
      EXPECT_EQ(r.outcome, Outcome::kError);
      ASSERT_TRUE(r.error.has_value());
      EXPECT_TRUE(*r.error == errors::kPortRefused) << r.error->description();
      // Every try of every server was refused, each from a fresh port.
      EXPECT_EQ(r.tries, options.tries * static_cast<int>(servers));
    }
  }
}

TEST(BulkRefusedPortTest, ARefusingServerPassesItsQuestionsToTheNext) {
  DnsResponder good(
      [](std::string_view q) { return std::vector<ScriptedReply>{{AddressAnswer(q)}}; });
  BulkOptions options = OptionsFor({GonePort(), good.Port()});
  // With a minute's timeout, an answer from the second server can only come from the refusal being
  // noticed, not from a deadline passing.
  options.first_timeout_ms = 60000;
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(300));
  ASSERT_EQ(results.size(), 300U);
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
    EXPECT_EQ(r.server, 1U);
    EXPECT_EQ(DecodeSimpleResult(r.message), "192.0.2.1");
  }
}

TEST(BulkJunkTest, JunkAndForgeriesFromTheServersAddressAreNeverTaken) {
  // Before each answer: another identifier, the answer from another port, answers cut short,
  // names pointing at themselves, counts past the data, random bytes; and forgeries with the
  // query's identifier but another question, or no question and a record.
  DnsResponder noisy([](std::string_view q) {
    const std::uint16_t id = dns::IdOf(q);
    std::vector<ScriptedReply> replies = test::JunkThenAnswer(q, AddressAnswer(q), 24, id);
    const std::string forged_record = dns::ARecord(dns::kQuestionName, "203.0.113.66");
    const std::vector<ScriptedReply> forged = {
        // The identifier, another question.
        {dns::Header(id, dns::kFlagQR | dns::kFlagRD, 1, 1, 0, 0) + dns::Question("evil.test", 1) +
         forged_record},
        // The identifier, an error RCODE and no question, but a record.
        {dns::Header(id, dns::kFlagQR | 3, 0, 1, 0, 0) +
         dns::ARecord(dns::Name("x.test"), "203.0.113.66")},
        // The identifier and the question, QR clear.
        {dns::Header(id, dns::kFlagRD, 1, 1, 0, 0) + std::string(q.substr(kHeader)) +
         forged_record},
    };
    // The forgeries go in front of the junk and the real answer. Were one of them accepted, it
    // would end the question before the real answer is read.
    replies.insert(replies.begin(), forged.begin(), forged.end());
    return replies;
  });
  BulkOptions options = OptionsFor({noisy.Port()});
  options.edns_buffer_size = 0;  // so that the echoed question is the query's whole tail
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(500));
  ASSERT_EQ(results.size(), 500U);
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
    // Rejected datagrams must not use up a try: the first one goes on waiting until the real
    // answer comes.
    EXPECT_EQ(r.tries, 1);
    EXPECT_EQ(DecodeSimpleResult(r.message), "192.0.2.1") << r.question.name;
    // The address is the same for every name, so it cannot show whether two questions got each
    // other's answers. The name in the message's own question can.
    const DecodedMessage decoded = DecodeMessage(r.message);
    ASSERT_EQ(decoded.questions.size(), 1U);
    EXPECT_EQ(decoded.questions[0]->QNAME(), r.question.name);
  }
}

TEST(BulkMalformedTest, TheServersMalformedAnswerEndsTheQuestionOnlyWhenAskedTo) {
  // The server's answer with an RDLENGTH past the end of the datagram, then, later, a good one.
  // By default the first is dropped and the second taken; malformed_ends ends the question on
  // the first, with the reason. The same datagram with another question (what a blind forger
  // could send) ends nothing either way.
  for (const bool forged : {false, true}) {
    DnsResponder server([forged](std::string_view q) {
      std::string bad = AddressAnswer(q);
      bad.at(bad.size() - 5) = 40;
      if (forged) bad.at(kHeader + 2) = static_cast<char>(bad.at(kHeader + 2) ^ 0x01);
      return std::vector<ScriptedReply>{{bad}, {AddressAnswer(q), 200ms}};
    });
    for (const bool malformed_ends : {false, true}) {
      SCOPED_TRACE(testing::Message() << "forged " << forged << ", ends " << malformed_ends);
      BulkOptions options = OptionsFor({server.Port()});
      options.malformed_ends = malformed_ends;
      options.first_timeout_ms = 60000;
      BulkResolver bulk(options);
      const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(20));
      ASSERT_EQ(results.size(), 20U);
      for (const BulkResult& r : results) {
        EXPECT_EQ(r.tries, 1);
        if (malformed_ends && !forged) {
          ASSERT_EQ(r.outcome, Outcome::kError) << r.question.name;
          ASSERT_TRUE(r.error.has_value());
          EXPECT_TRUE(*r.error == errors::kMalformedAnswer);
          EXPECT_EQ(r.error->description(),
                    "Malformed DNS message: a record's RDLENGTH runs past the end of the message.");
        } else {
          ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
          EXPECT_EQ(DecodeSimpleResult(r.message), "192.0.2.1");
        }
      }
    }
  }
}

TEST(BulkJunkTest, ALateAnswerToAnEarlierTryIsTaken) {
  // Every query is answered after 150 ms; the first try gives up after 100 ms, so its answer
  // arrives while the second try waits, and ends the question.
  DnsResponder slow([](std::string_view q) {
    return std::vector<ScriptedReply>{{AddressAnswer(q), 150ms}};
  });
  BulkOptions options = OptionsFor({slow.Port()});
  options.first_timeout_ms = 100;
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(20));
  ASSERT_EQ(results.size(), 20U);
  std::map<std::string, std::vector<std::uint16_t>> identifiers;
  // The responder lists queries in order of arrival, so for each name the first identifier belongs
  // to the first try.
  for (const test::ReceivedQuery& q : slow.Queries()) {
    identifiers[AskedName(q.bytes)].push_back(dns::IdOf(q.bytes));
  }
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
    EXPECT_EQ(r.tries, 2);
    const std::vector<std::uint16_t>& sent = identifiers[r.question.name];
    ASSERT_EQ(sent.size(), 2U);
    // Only because the two tries carry different identifiers can the next check tell which of them
    // the message answers.
    EXPECT_NE(sent[0], sent[1]);
    // The second try goes out at about 100 ms and would be answered at about 250 ms, while the
    // first one's answer comes at about 150 ms.
    EXPECT_EQ(dns::IdOf(r.message), sent[0]);  // the first try's answer
  }
}

TEST(BulkEdnsTest, AServerWithoutEdnsIsAskedOnceMoreWithoutIt) {
  // One way for a server to turn EDNS down: the RCODE it refuses with, whether it refuses the
  // plain query too, and the RCODE the caller should end up with.
  struct Case {
    const char* what;
    std::uint16_t refusal;
    bool refuses_plain_too;
    int rcode;
  };
  const Case cases[] = {
      {"FORMERR", kRcodeFormErr, false, 0},
      {"NOTIMP", kRcodeNotImp, false, 0},
      {"FORMERR to both", kRcodeFormErr, true, kRcodeFormErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DnsResponder old([&c](std::string_view q) {
      // A plain query gets a normal answer unless the case refuses both forms.
      if (HasOpt(q) || c.refuses_plain_too) {
        return std::vector<ScriptedReply>{
            {dns::AnswerTo(Bare(q), {.rcode = c.refusal, .flags = dns::kFlagQR | dns::kFlagRD})}};
      }
      return std::vector<ScriptedReply>{{AddressAnswer(q)}};
    });
    // Default options, so the first query for each name carries an OPT record.
    BulkResolver bulk(OptionsFor({old.Port()}));
    const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(10));
    ASSERT_EQ(results.size(), 10U);
    for (const BulkResult& r : results) {
      ASSERT_EQ(r.outcome, Outcome::kAnswer);
      EXPECT_EQ(r.tries, 2);
      // When the plain query is refused as well, that refusal is the final answer: the outcome is
      // still kAnswer, with RCODE 1, and no third query follows.
      EXPECT_EQ(r.rcode, c.rcode);
    }
    const std::vector<test::ReceivedQuery> queries = old.Queries();
    // Ten names asked twice make 20 queries, and exactly ten of them carry the OPT record: the
    // retry must leave it out.
    ASSERT_EQ(queries.size(), 20U);
    EXPECT_EQ(std::count_if(queries.begin(), queries.end(),
                            [](const test::ReceivedQuery& q) { return HasOpt(q.bytes); }),
              10);
  }
}

TEST(BulkEdnsTest, TheRcodeHoldsTheOptRecordsExtendedBits) {
  // BADVERS (16): 0 in the header, 1 in the OPT record's extended RCODE.
  DnsResponder strict([](std::string_view q) {
    // An OPT record reuses the TTL field, whose top byte holds the upper eight bits of the RCODE,
    // and the class field, here 1232, for the UDP payload size. A top byte of 1 over a header
    // RCODE of 0 gives 1 * 16 + 0 = 16.
    const std::string opt = dns::Record(dns::Name(""), kTypeOpt, 1232, 0x01000000, "");
    return std::vector<ScriptedReply>{{dns::AnswerTo(Bare(q), {.additional = {opt}})}};
  });
  BulkResolver bulk(OptionsFor({strict.Port()}));
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(3));
  ASSERT_EQ(results.size(), 3U);
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer);
    EXPECT_EQ(r.rcode, 16);
  }
}

// A question given in wire form is asked as it stands (a dot inside a label too), and its text
// comes back with the result untouched, the caller's own; a wire name that is not one whole
// uncompressed name is refused as a bad name is, and the others go on.
TEST(BulkWireNameTest, AWireNameIsAskedAsItStandsAndItsTextHandedBack) {
  DnsResponder server(
      [](std::string_view q) { return std::vector<ScriptedReply>{{AddressAnswer(q)}}; });
  BulkOptions options = OptionsFor({server.Port()});
  options.edns_buffer_size = 0;
  BulkResolver bulk(options);
  const std::string dotted("\3a.b\4test\0", 10);
  std::vector<BulkQuestion> questions = {
      {.name = "shown as this", .wire_name = dotted},
      {.name = "compressed", .wire_name = std::string("\1a\xC0\x0C", 4)},
      {.name = "bytes after the root", .wire_name = std::string("\1a\0\0", 4)},
      {.name = "cut", .wire_name = std::string("\3ab", 3)},
      {.name = "a retired label type", .wire_name = std::string("\x41\0", 2)},
      {.name = "text.test"},
  };
  const std::vector<BulkResult> results = test::ResolveAll(bulk, questions);
  ASSERT_EQ(results.size(), questions.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(questions[i].name);
    EXPECT_EQ(results[i].question.name, questions[i].name);
    const bool asked = i == 0 || i + 1 == results.size();
    EXPECT_EQ(results[i].outcome, asked ? Outcome::kAnswer : Outcome::kError);
    if (!asked) {
      ASSERT_TRUE(results[i].error);
      EXPECT_TRUE(*results[i].error == errors::kInvalidArgument);
    }
  }
  const std::vector<test::ReceivedQuery> queries = server.Queries();
  ASSERT_EQ(queries.size(), 2U);
  std::set<std::string> asked_names;
  for (const test::ReceivedQuery& q : queries) {
    asked_names.insert(q.bytes.substr(kHeader, q.bytes.size() - kHeader - 4));  // type, class
  }
  EXPECT_EQ(asked_names, (std::set<std::string>{dotted, dns::Name("text.test")}));
}

TEST(BulkTruncationTest, ATruncatedAnswerStaysWhenTcpIsRefused) {
  // The responder serves UDP alone: the TCP connection to its port is refused.
  DnsResponder cut([](std::string_view q) {
    // The whole query is echoed here without Bare(), which works because EDNS is switched off
    // below and no OPT record follows the question.
    return std::vector<ScriptedReply>{
        {dns::AnswerTo(q, {.flags = dns::kFlagQR | dns::kFlagTC | dns::kFlagRD})}};
  });
  BulkOptions options = OptionsFor({cut.Port()});
  options.edns_buffer_size = 0;
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(5));
  ASSERT_EQ(results.size(), 5U);
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer);
    EXPECT_TRUE(r.truncated);
    // The truncated reply alone does not end the question at one try, yet when the second brings
    // nothing better, the truncated message is kept and marked instead of being replaced by an
    // error.
    EXPECT_EQ(r.tries, 2);
    EXPECT_FALSE(r.message.empty());
  }
}

// Takes the suite's Knot server, reached through server_, as the working server to set beside a
// scripted one that fails.
class BulkFailoverTest : public test::KnotSuite {};

TEST_F(BulkFailoverTest, ASilentServerIsPassedOverForTheOneThatAnswers) {
  DnsResponder silent([](std::string_view) { return std::vector<ScriptedReply>{}; });
  BulkOptions options = OptionsFor({silent.Port(), server_->Port()});
  options.first_timeout_ms = 200;
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(3000));
  ASSERT_EQ(results.size(), 3000U);
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
    EXPECT_EQ(r.server, 1U);
    EXPECT_EQ(DecodeSimpleResult(r.message), test::BulkAddress(r.index));
  }
  // Until its first time-out the silent server takes its turns, up to a window of questions in
  // flight (the results of the other wait beside the window); after it, it is asked only now and
  // then, to learn whether it answers again.
  EXPECT_LT(silent.Queries().size(), 110U);
}

TEST_F(BulkFailoverTest, AServerThatStopsAnsweringIsPassedOver) {
  std::atomic<int> answered{0};
  DnsResponder tiring([&answered](std::string_view q) {
    // fetch_add returns the count before the increase, so the values 0 to 99 are answered, exactly
    // 100 queries, and all later ones meet silence.
    if (answered.fetch_add(1) >= 100) return std::vector<ScriptedReply>{};
    return std::vector<ScriptedReply>{{AddressAnswer(q)}};
  });
  BulkOptions options = OptionsFor({tiring.Port(), server_->Port()});
  options.first_timeout_ms = 200;
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(3000));
  ASSERT_EQ(results.size(), 3000U);
  std::size_t by_first = 0;
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
    // The two servers give different addresses, so each result is checked against what the server
    // it names would have said.
    if (r.server == 0) {
      ++by_first;
      EXPECT_EQ(DecodeSimpleResult(r.message), "192.0.2.1");
    } else {
      EXPECT_EQ(DecodeSimpleResult(r.message), test::BulkAddress(r.index));
    }
  }
  // Each of the 100 answers must end a question, so none may be lost or asked for again elsewhere.
  // The bound below then leaves room for at most 149 queries that went unanswered.
  EXPECT_EQ(by_first, 100U);
  EXPECT_LT(tiring.Queries().size(), 250U);
}

TEST(BulkChaosTest, EveryQuestionEndsOnceWhateverTheServersDo) {
  // Each query draws what its server does: nothing, the answer late or twice, junk first, a
  // truncated answer (whose TCP exchange is refused), or FORMERR to EDNS.
  const auto chaotic = [](std::string_view q) {
    // Seeding from the identifier makes the behaviour a function of the query, with no state
    // shared between calls. A later try with a new identifier draws afresh, so a question is not
    // tied to one bad draw.
    std::mt19937 draw(dns::IdOf(q) * 2654435761U);
    const std::string answer = AddressAnswer(q);
    switch (draw() % 8) {
      case 0:
        return std::vector<ScriptedReply>{};
      case 1:
        // The delay is 0 to 39 ms against a first timeout of 15 ms, so some answers come in time
        // and others only after the try has given up.
        return std::vector<ScriptedReply>{{answer, std::chrono::milliseconds(draw() % 40)}};
      case 2:
        return std::vector<ScriptedReply>{{answer}, {answer, 5ms}};
      case 3:
        return test::JunkThenAnswer(q, answer, 6, draw());
      case 4:
        return std::vector<ScriptedReply>{
            {dns::AnswerTo(Bare(q), {.flags = dns::kFlagQR | dns::kFlagTC | dns::kFlagRD})}};
      case 5:
        if (HasOpt(q)) {
          return std::vector<ScriptedReply>{
              {dns::AnswerTo(Bare(q), {.rcode = kRcodeFormErr, .flags = dns::kFlagQR})}};
        }
        // A query without an OPT record has nothing to refuse, so it gets the plain answer, like
        // the draws 6 and 7.
        [[fallthrough]];
      default:
        return std::vector<ScriptedReply>{{answer}};
    }
  };
  DnsResponder first(chaotic), second(chaotic);
  for (const bool ordered : {true, false}) {
    SCOPED_TRACE(ordered ? "in input order" : "as they finish");
    // The third server is a port where nobody listens, so refusals are mixed in with the silence
    // and the junk.
    BulkOptions options = OptionsFor({first.Port(), second.Port(), GonePort()});
    options.first_timeout_ms = 15;
    options.window = 300;
    options.queries_per_socket = 16;
    options.ordered = ordered;
    BulkResolver bulk(options);
    const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(5000));
    ASSERT_EQ(results.size(), 5000U);
    std::vector<int> seen(5000, 0);
    for (const BulkResult& r : results) {
      // This must stop the test before the index is used: the next line would otherwise write
      // outside the vector.
      ASSERT_LT(r.index, seen.size());
      ++seen[r.index];
      EXPECT_EQ(r.question.name, "n" + std::to_string(r.index) + ".bulk.corvane.test");
      EXPECT_GE(r.tries, 1);
      switch (r.outcome) {
        case Outcome::kAnswer: {
          const DecodedMessage decoded = DecodeMessage(r.message);
          ASSERT_EQ(decoded.questions.size(), 1U);
          EXPECT_EQ(decoded.questions[0]->QNAME(), r.question.name);
          // Nobody answers at index 2, the closed port, so an answer must be credited to server 0
          // or 1.
          EXPECT_LT(r.server, 2U);
          break;
        }
        // Silence is an allowed end, since all of a question's tries may draw it, but then no
        // message may be left over from an earlier reply.
        case Outcome::kNoReply:
          EXPECT_TRUE(r.message.empty());
          break;
        // One refusing port among three must not end a question with an error while the other two
        // are there to be asked, so this outcome fails the test.
        case Outcome::kError:
          ASSERT_TRUE(r.error.has_value());
          ADD_FAILURE() << r.question.name << ": " << r.error->description();
          break;
      }
    }
    // The total of 5,000 would also fit one question reported twice and another lost; the count
    // for each index rules that out.
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    EXPECT_TRUE(bulk.Idle());
  }
}

// A UDP server on ::1 that answers every query with one address, on a thread of its own; the
// machine may have no IPv6 loopback (Port() is then 0).
class V6Responder {
 public:
  // If no socket can be opened or bound, the constructor returns early with port 0 and no thread.
  // Otherwise the thread starts last, once the port is known and the receive timeout of 20 ms is
  // set.
  V6Responder() {
    fd_ = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      return;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin6_port);
    // A short receive timeout lets the thread notice the end.
    const timeval tick{0, 20000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: raise the flag, wait for the thread, then close. Closing first would take
  // the descriptor away while Serve() may still be using it. The wait is short, since a quiet
  // socket wakes the thread every 20 ms. After a failed construction there is no thread to join.
  ~V6Responder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable: the object owns its descriptor, and the running thread holds a pointer to this
  // very object.
  V6Responder(const V6Responder&) = delete;
  V6Responder& operator=(const V6Responder&) = delete;

  std::uint16_t Port() const noexcept { return port_; }

 private:
  void Serve() {
    char buffer[4096];
    while (!stop_) {
      sockaddr_in6 from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      // A timeout gives -1 and an empty datagram 0. Both go back to the loop's condition, which is
      // where the stop flag is noticed.
      if (n <= 0) continue;
      const std::string answer =
          AddressAnswer(std::string_view(buffer, static_cast<std::size_t>(n)));
      ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
               length);
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the destructor sets it on one thread while Serve() reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(BulkIPv6Test, AServerOnIPv6LoopbackIsAskedFromIPv6Sockets) {
  V6Responder server;
  if (server.Port() == 0) GTEST_SKIP() << "no IPv6 loopback here";
  BulkOptions options;
  options.servers = {{"::1", server.Port()}};
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(200));
  ASSERT_EQ(results.size(), 200U);
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
    EXPECT_EQ(DecodeSimpleResult(r.message), "192.0.2.1");
  }
}

TEST(BulkOptionsTest, OptionsOutOfRangeAreRefused) {
  const auto with = [](auto change) {
    BulkOptions options = OptionsFor({53});
    change(options);
    return options;
  };
  const BulkOptions refused[] = {
      with([](BulkOptions& o) { o.servers.clear(); }),
      with([](BulkOptions& o) { o.servers[0].address = "localhost"; }),
      with([](BulkOptions& o) { o.servers[0].address = ""; }),
      with([](BulkOptions& o) { o.window = 0; }),
      with([](BulkOptions& o) { o.window = 1000001; }),
      with([](BulkOptions& o) { o.window = SIZE_MAX; }),
      with([](BulkOptions& o) { o.tries = 33; }),
      with([](BulkOptions& o) { o.sockets_per_server = 1025; }),
      with([](BulkOptions& o) { o.queries_per_socket = 0; }),
      with([](BulkOptions& o) { o.queries_per_socket = 65537; }),
      with([](BulkOptions& o) { o.sockets_per_server = 0; }),
      with([](BulkOptions& o) { o.tcp_per_server = 0; }),
      with([](BulkOptions& o) { o.tcp_per_server = 1025; }),
      with([](BulkOptions& o) { o.tries = 0; }),
      with([](BulkOptions& o) { o.first_timeout_ms = 0; }),
      with([](BulkOptions& o) { o.socket_lifetime_ms = -1; }),
      with([](BulkOptions& o) { o.socket_lifetime_ms = 86400001; }),
      with([](BulkOptions& o) { o.min_timeout_ms = 0; }),
      with([](BulkOptions& o) { o.reorder_windows = 65; }),
  };
  for (const BulkOptions& options : refused) {
    try {
      BulkResolver bulk(options);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_TRUE(e == errors::kInvalidArgument);
    }
  }
  BulkOptions v6 = OptionsFor({53});
  v6.servers[0].address = "::1";
  v6.queries_per_socket = 65536;
  v6.socket_lifetime_ms = 0;  // no limit
  v6.reorder_windows = 64;
  v6.min_timeout_ms = 1;
  EXPECT_NO_THROW(BulkResolver{v6});
}

}  // namespace
}  // namespace corvane
