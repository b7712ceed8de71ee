// The bulk resolver against a real authoritative server: Knot DNS with the zones of
// tests/fixtures/knot/, on loopback. bulk.corvane.test holds n0 ... n9999, each with one A record
// 198.18.H.L (H.L the number in two bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/codec/record_text.h"
#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/message_decoder.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/bulk_run.h"
#include "fixtures/dns_responder.h"
#include "fixtures/knot_suite.h"

namespace corvane {
namespace {

using resolver::BulkOptions;
using resolver::BulkQuestion;
using resolver::BulkResolver;
using resolver::BulkResult;
using Outcome = resolver::BulkResult::Outcome;

// Names run from n0 to n9999, so this count is also the first number without a name, and n10000
// serves as a missing one.
constexpr std::size_t kZoneNames = 10000;
constexpr int kNameError = 3;
constexpr std::uint16_t kTypeA = 1, kTypeMX = 15, kTypeAAAA = 28, kTypeOpt = 41;
constexpr std::uint16_t kClassCH = 3;

// The server is a static member of the base suite, so the tests share it while each makes its own
// resolver. The helpers only build options and check results.
class BulkKnotTest : public test::KnotSuite {
 protected:
  // One server, and the defaults for everything else. The options come back by value, so a test
  // may change its copy without touching another's.
  static BulkOptions Options() {
    BulkOptions options;
    options.servers = {{test::KnotServer::kAddress, server_->Port()}};
    return options;
  }

  // Every result an answer that names the right address for its name.
  static void ExpectEveryAddress(const std::vector<BulkResult>& results) {
    // The index alone gives the expected name and address: index 258 must be n258 with 198.18.1.2.
    // This fits only questions numbered from n0 in submission order. A failed ASSERT leaves this
    // helper, not the test that called it.
    for (const BulkResult& r : results) {
      ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
      EXPECT_EQ(r.rcode, 0) << r.question.name;
      EXPECT_FALSE(r.truncated);
      // A datagram the loaded server drops is asked again: more than one try is no fault.
      EXPECT_GE(r.tries, 1);
      EXPECT_EQ(r.question.name, "n" + std::to_string(r.index) + ".bulk.corvane.test");
      EXPECT_EQ(DecodeSimpleResult(r.message), test::BulkAddress(r.index)) << r.question.name;
    }
  }
};

// Ordered delivery is the default, so the position of a result must equal its index whatever order
// the answers arrived in.
TEST_F(BulkKnotTest, EveryNameOfTheZoneInInputOrder) {
  BulkResolver bulk(Options());
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(kZoneNames));
  ASSERT_EQ(results.size(), kZoneNames);
  for (std::size_t i = 0; i < results.size(); ++i) ASSERT_EQ(results[i].index, i);
  ExpectEveryAddress(results);
  // Once every result has been taken, the resolver must hold no question, in flight or finished.
  EXPECT_TRUE(bulk.Idle());
  EXPECT_EQ(bulk.Pending(), 0U);
}

TEST_F(BulkKnotTest, EveryNameOfTheZoneAsAnswersFinish) {
  BulkOptions options = Options();
  options.ordered = false;
  options.window = 1000;
  // A thousand in flight overflow a one-thread server's receive queue now and then, the more so
  // on a loaded machine: a name may lose more than the default three datagrams.
  options.tries = 5;
  options.first_timeout_ms = 500;
  BulkResolver bulk(options);
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(kZoneNames));
  ASSERT_EQ(results.size(), kZoneNames);
  std::vector<int> seen(kZoneNames, 0);
  for (const BulkResult& r : results) {
    ASSERT_LT(r.index, kZoneNames);
    ++seen[r.index];
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
  ExpectEveryAddress(results);
}

// The handler calls back into the resolver that is just delivering to it, so Submit has to work
// from inside a delivery.
TEST_F(BulkKnotTest, ResultsThroughAHandlerThatSubmitsTheNextNames) {
  constexpr std::size_t kNames = 3000;
  std::vector<BulkQuestion> names = test::BulkNames(kNames);
  std::size_t submitted = 0;
  std::vector<BulkResult> results;
  // Declared before the handler, which captures it by reference, and filled afterwards, because
  // the constructor needs the options that hold the handler. No result can arrive before the first
  // Submit, so the handler never sees it empty.
  std::unique_ptr<BulkResolver> bulk;
  BulkOptions options = Options();
  options.window = 50;
  // The first 50 names are submitted by the loop below, the other 2,950 from in here, one for each
  // result. Near the end nothing is left to submit and the window drains.
  options.on_result = [&](BulkResult r) {
    results.push_back(std::move(r));
    // Each result makes room for one more name.
    if (submitted < kNames) bulk->Submit(std::move(names[submitted++]));
  };
  bulk = std::make_unique<BulkResolver>(options);
  while (submitted < options.window) bulk->Submit(std::move(names[submitted++]));
  // A result frees its place before the handler runs, so the handler's Submit refills the window
  // and never exceeds it.
  while (!bulk->Idle()) {
    EXPECT_LE(bulk->Pending(), options.window);
    bulk->Pump();
  }
  // Results given to the handler are not queued for Take as well.
  EXPECT_FALSE(bulk->Take().has_value());
  ASSERT_EQ(results.size(), kNames);
  for (std::size_t i = 0; i < results.size(); ++i) ASSERT_EQ(results[i].index, i);
  ExpectEveryAddress(results);
}

TEST_F(BulkKnotTest, WindowsAndSocketSharesOfEverySize) {
  struct Case {
    std::size_t window, queries_per_socket, sockets_per_server;
  };
  // From one question at a time on one socket to a window of 500 on a single one. 65536 is the
  // number of different 16-bit identifiers, the most that one socket could tell apart.
  const Case cases[] = {{1, 1, 1}, {1, 64, 4}, {7, 3, 2}, {100, 1, 8}, {500, 65536, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "window " << c.window << ", per socket " << c.queries_per_socket << ", sockets "
                 << c.sockets_per_server);
    BulkOptions options = Options();
    options.window = c.window;
    options.queries_per_socket = c.queries_per_socket;
    options.sockets_per_server = c.sockets_per_server;
    BulkResolver bulk(options);
    const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(600, 3000));
    ASSERT_EQ(results.size(), 600U);
    for (std::size_t i = 0; i < results.size(); ++i) {
      ASSERT_EQ(results[i].index, i);
      ASSERT_EQ(results[i].outcome, Outcome::kAnswer);
      EXPECT_EQ(DecodeSimpleResult(results[i].message), test::BulkAddress(3000 + i));
    }
  }
}

TEST_F(BulkKnotTest, NamesTheZoneLacksAreNameErrors) {
  BulkResolver bulk(Options());
  // The first number past the zone, a name that exists, a missing name with the trailing root dot,
  // and an existing name in capitals.
  std::vector<BulkQuestion> questions = {{"n10000.bulk.corvane.test"},
                                         {"n5.bulk.corvane.test"},
                                         {"nobody.bulk.corvane.test."},
                                         {"N7.BULK.corvane.test"}};
  const std::vector<BulkResult> results = test::ResolveAll(bulk, questions);
  ASSERT_EQ(results.size(), 4U);
  EXPECT_EQ(results[0].rcode, kNameError);
  EXPECT_EQ(DecodeSimpleResult(results[0].message), kNonExistentDomain);
  EXPECT_EQ(results[1].rcode, 0);
  EXPECT_EQ(DecodeSimpleResult(results[1].message), "198.18.0.5");
  EXPECT_EQ(results[2].rcode, kNameError);
  // The answer echoes the question as asked, letter case included.
  EXPECT_EQ(results[3].rcode, 0);
  EXPECT_EQ(DecodeSimpleResult(results[3].message), "198.18.0.7");
  // The outcome says that a reply came, the rcode what it said. A name error is therefore an
  // answer and not an error result.
  for (const BulkResult& r : results) EXPECT_EQ(r.outcome, Outcome::kAnswer);
}

TEST_F(BulkKnotTest, NamesWithDigsEscapes) {
  BulkResolver bulk(Options());
  // \049 is the digit 1; \. a dot inside a label, so that name is not in the zone.
  std::vector<BulkQuestion> questions = {{"n\\0497.bulk.corvane.test"},
                                         {"n1\\.7.bulk.corvane.test"}};
  const std::vector<BulkResult> results = test::ResolveAll(bulk, questions);
  ASSERT_EQ(results.size(), 2U);
  // The escape takes exactly three digits, so the 7 after it is an ordinary character and the name
  // is n17.
  EXPECT_EQ(DecodeSimpleResult(results[0].message), "198.18.0.17");
  // The escaped dot makes the single label "n1.7" instead of the two labels "n1" and "7".
  EXPECT_EQ(results[1].rcode, kNameError);
  // The question comes back in the text it was submitted in, with its escapes unresolved.
  EXPECT_EQ(results[0].question.name, "n\\0497.bulk.corvane.test");
}

TEST_F(BulkKnotTest, QuestionsOfOtherTypes) {
  BulkResolver bulk(Options());
  std::vector<BulkQuestion> questions = {
      {"n10.bulk.corvane.test", kTypeAAAA},
      {"n11.bulk.corvane.test", kTypeAAAA},  // only every tenth name has one
      {"corvane.test", kTypeMX},
      {"n12.bulk.corvane.test", kTypeA, kClassCH},  // class CH: not served here
  };
  const std::vector<BulkResult> results = test::ResolveAll(bulk, questions);
  ASSERT_EQ(results.size(), 4U);
  for (const BulkResult& r : results) ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;

  // Records of every type are wanted here, not just addresses.
  const DecodeOptions all{.all_types = true};
  const DecodedMessage aaaa = DecodeMessage(results[0].message, all);
  ASSERT_EQ(aaaa.answer.size(), 1U);
  EXPECT_EQ(aaaa.answer[0]->R_TYPE(), kTypeAAAA);
  // The last part of the address is the number of the name in hexadecimal: n10 gives a.
  EXPECT_EQ(RecordDataText(*aaaa.answer[0]), "2001:db8::a");

  const DecodedMessage none = DecodeMessage(results[1].message, all);
  // The name exists but has no record of this type, which is success with an empty answer section,
  // unlike a name error.
  EXPECT_EQ(results[1].rcode, 0);
  EXPECT_TRUE(none.answer.empty());

  const DecodedMessage mx = DecodeMessage(results[2].message, all);
  ASSERT_EQ(mx.answer.size(), 1U);
  EXPECT_EQ(mx.answer[0]->R_TYPE(), kTypeMX);

  EXPECT_NE(results[3].rcode, 0);  // REFUSED or NOTAUTH: the server has no such zone in CH
}

TEST_F(BulkKnotTest, ATruncatedAnswerIsAskedAgainOverTcp) {
  // Without EDNS the 60 addresses of `big` do not fit 512 bytes: Knot sets TC.
  BulkOptions options = Options();
  // Zero turns EDNS off, which brings the limit of 512 bytes for a UDP answer into force.
  options.edns_buffer_size = 0;
  for (const bool fallback : {true, false}) {
    SCOPED_TRACE(fallback ? "TCP fallback" : "no TCP fallback");
    options.tcp_fallback = fallback;
    BulkResolver bulk(options);
    std::vector<BulkQuestion> questions = {{"big.types.corvane.test"}, {"n1.bulk.corvane.test"}};
    const std::vector<BulkResult> results = test::ResolveAll(bulk, questions);
    ASSERT_EQ(results.size(), 2U);
    const BulkResult& big = results[0];
    ASSERT_EQ(big.outcome, Outcome::kAnswer);
    // With the fallback the second try, over TCP, replaces the cut answer, so the result is whole
    // and counts two tries. Without it the cut answer itself is the result, after one try and with
    // no addresses in it.
    EXPECT_EQ(big.truncated, !fallback);
    EXPECT_EQ(big.tries, fallback ? 2 : 1);
    const DecodedMessage decoded = DecodeMessage(big.message);
    EXPECT_EQ(decoded.answer.size(), fallback ? 60U : 0U);
    // The neighbouring question must get its answer whether or not the first one went to TCP.
    EXPECT_EQ(DecodeSimpleResult(results[1].message), "198.18.0.1");
  }
}

TEST_F(BulkKnotTest, EdnsIsAdvertisedByDefault) {
  BulkResolver bulk(Options());
  const std::vector<BulkResult> results = test::ResolveAll(bulk, {{"big.types.corvane.test"}});
  ASSERT_EQ(results.size(), 1U);
  // 1232 bytes hold the 60 addresses: no TCP needed.
  EXPECT_EQ(results[0].tries, 1);
  EXPECT_FALSE(results[0].truncated);
  const DecodedMessage decoded =
      DecodeMessage(results[0].message, DecodeOptions{.all_types = true});
  EXPECT_EQ(decoded.answer.size(), 60U);
  // Must stop the test when the section is empty, because back() on an empty vector is undefined.
  ASSERT_FALSE(decoded.additional.empty());
  EXPECT_EQ(decoded.additional.back()->R_TYPE(), kTypeOpt);  // the server's OPT record
}

TEST_F(BulkKnotTest, AQuestionThatCannotBeAskedIsAnErrorResultAndTheOthersGoOn) {
  BulkResolver bulk(Options());
  struct Case {
    BulkQuestion question;
    ErrorCode error;
  };
  // In order: an empty label, a label one byte over the limit of 63, an escape above 255, type 0
  // and class 0.
  const Case cases[] = {
      {{"a..b"}, errors::kInvalidArgument},
      {{std::string(64, 'x') + ".test"}, errors::kInvalidArgument},
      {{"n2\\.x\\999"}, errors::kInvalidArgument},
      {{"n1.bulk.corvane.test", 0}, errors::kUnsupportedQueryType},
      {{"n1.bulk.corvane.test", kTypeA, 0}, errors::kUnsupportedQueryClass},
  };
  // Good questions stand before and after the bad ones, to show that a refused question neither
  // stops the resolver nor shifts the results.
  std::vector<BulkQuestion> questions = {{"n1.bulk.corvane.test"}};
  for (const Case& c : cases) questions.push_back(c.question);
  questions.push_back({"n2.bulk.corvane.test"});
  const std::vector<BulkResult> results = test::ResolveAll(bulk, questions);
  ASSERT_EQ(results.size(), questions.size());
  EXPECT_EQ(DecodeSimpleResult(results.front().message), "198.18.0.1");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Offset by one, because the first result belongs to the good question in front.
    const BulkResult& r = results[i + 1];
    SCOPED_TRACE(r.question.name);
    EXPECT_EQ(r.outcome, Outcome::kError);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_TRUE(*r.error == cases[i].error) << r.error->description();
    // The question was refused before anything was sent, so there is no try and no message.
    EXPECT_EQ(r.tries, 0);
    EXPECT_TRUE(r.message.empty());
  }
  EXPECT_EQ(DecodeSimpleResult(results.back().message), "198.18.0.2");
}

// Query blocks until its own answer is there, and the bulk traffic must survive being served from
// within that wait.
TEST_F(BulkKnotTest, LivesBesideAnNSLookupOnTheSameThread) {
  BulkResolver bulk(Options());
  NSLookup ns;
  ns.Server(test::KnotServer::kAddress);
  ns.ServerPort(server_->Port());
  int lookups = 0;
  const std::vector<BulkResult> results = test::ResolveAll(bulk, test::BulkNames(2000), [&] {
    // A one-at-a-time query waits on the same pump while the bulk queries are in flight.
    if (lookups < 20) {
      // A failure here leaves only the lambda. The counter then stays short of 20, or the failure
      // itself is recorded, so the test fails either way.
      ASSERT_TRUE(ns.Query("www.corvane.test"));
      EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
      ++lookups;
    }
  });
  // Also shows that the callback ran at least 20 times while the bulk run was going on.
  EXPECT_EQ(lookups, 20);
  ASSERT_EQ(results.size(), 2000U);
  ExpectEveryAddress(results);
}

TEST_F(BulkKnotTest, GoesOnWhoeverPumpsTheThread) {
  // No Pump() at all: the thread's pump alone sends, receives and retries. A silent server
  // beside Knot makes its questions time out and go to Knot.
  test::DnsResponder silent([](std::string_view) { return std::vector<test::ScriptedReply>{}; });
  BulkOptions options = Options();
  // The silent server becomes index 0 and Knot index 1, which is what the check of the server
  // field below relies on.
  options.servers.insert(options.servers.begin(), {"127.0.0.1", silent.Port()});
  // Short, so that questions put to the silent server move on to Knot quickly.
  options.first_timeout_ms = 20;
  options.ordered = false;
  BulkResolver bulk(options);
  std::vector<BulkQuestion> names = test::BulkNames(2000);
  std::vector<BulkResult> results;
  std::size_t next = 0;
  // Fill the free room, let the thread's pump run, then take all that has finished. Taking results
  // is what ends the loop.
  while (results.size() < names.size()) {
    while (next < names.size() && bulk.HasRoom()) bulk.Submit(std::move(names[next++]));
    PumpEvents();
    while (auto r = bulk.Take()) results.push_back(std::move(*r));
  }
  EXPECT_TRUE(bulk.Idle());
  for (const BulkResult& r : results) {
    ASSERT_EQ(r.outcome, Outcome::kAnswer) << r.question.name;
    // Only Knot ever replies, so each answer must name index 1, even where the silent server was
    // asked first.
    EXPECT_EQ(r.server, 1U);
    EXPECT_EQ(DecodeSimpleResult(r.message), test::BulkAddress(r.index));
  }
}

// The descriptors this process holds.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST_F(BulkKnotTest, SocketsThatHaveCarriedTheirQueriesClose) {
  BulkOptions options = Options();
  options.queries_per_socket = 8;
  options.sockets_per_server = 3;
  PumpEvents();  // the thread's pump holds descriptors of its own from its first use
  const std::size_t before = OpenDescriptors();
  {
    BulkResolver bulk(options);
    std::size_t most = 0;
    const std::vector<BulkResult> results = test::ResolveAll(
        bulk, test::BulkNames(5000), [&] { most = std::max(most, OpenDescriptors()); });
    ASSERT_EQ(results.size(), 5000U);
    // 625 sockets were used, a few at a time: those in use, and those whose last answer is due.
    EXPECT_LT(most, before + 120);
    // Idle, it holds its timer and the sockets that may still carry queries.
    EXPECT_LE(OpenDescriptors(), before + 1 + options.sockets_per_server);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(BulkKnotTest, ServesOnlyTheThreadThatMadeIt) {
  BulkResolver bulk(Options());
  const auto on_other_thread = [](const std::function<void()>& f) {
    std::optional<Error> raised;
    std::thread other([&] {
      try {
        f();
      } catch (const Error& e) {
        raised = e;
      }
    });
    other.join();
    return raised;
  };
  const std::function<void()> uses[] = {
      [&] { bulk.Submit({"n1.bulk.corvane.test"}); },
      [&] { bulk.Take(); },
      [&] { bulk.Pump(0); },
      // Even a read races the owner, whose pump changes what it reads.
      [&] { (void)bulk.HasRoom(); },
      [&] { (void)bulk.Idle(); },
      [&] { (void)bulk.Pending(); },
  };
  for (const auto& use : uses) {
    const std::optional<Error> raised = on_other_thread(use);
    ASSERT_TRUE(raised.has_value());
    EXPECT_TRUE(*raised == errors::kWrongThread);
  }
  EXPECT_TRUE(bulk.Idle());
}

}  // namespace
}  // namespace corvane
