#include "corvane/whois/whois.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/library/registry.h"
#include "corvane/whois/internal/referral.h"
#include "fixtures/own_network.h"
#include "fixtures/tcp_servers.h"
#include "support/errors.h"
#include "support/other_thread.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::TcpServerGroup;
namespace sessions = test::sessions;

constexpr const char* kCriteria = "example.test";
// Expected both when a server's port is closed and when a referred name can't be resolved in time;
// callers see the same error number and text for the two.
constexpr std::string_view kCouldNotConnect = "WinSock could not connect.";

using test::ExpectError;

// Servers 127.0.0.1, 127.0.0.2, ... on one port, each giving one fixed reply.
TcpServerGroup WhoisServers(const std::vector<std::string>& replies) {
  // Position matters: replies[i] is served at Address(i), so the length of the list also sets how
  // many servers run.
  std::vector<test::Session> list;
  for (const std::string& reply : replies) list.push_back(sessions::Whois(reply));
  return TcpServerGroup(list);
}

// A WhoIs aimed at the first server of the group, with a short timeout.
void AimAt(WhoIs& w, const TcpServerGroup& group) {
  // The port has to come from the running group, and the typed setter is given it as 32 bits. By
  // name, Port is a 16-bit value, where a number such as 43043 overflows.
  w.Host(TcpServerGroup::Address(0));
  w.Port(static_cast<std::int32_t>(group.port()));
  w.Timeout(2);
}

std::string Referral(std::size_t server) {
  return "Registrar WHOIS Server: " + TcpServerGroup::Address(server) + "\r\n";
}

// ---- properties ----

TEST(WhoIsProperties, StartWithTheirInitialValues) {
  ObjectRef object = CreateObject("Corvane.WhoIs");
  ASSERT_NE(dynamic_cast<WhoIs*>(object.get()), nullptr);
  EXPECT_EQ(object->Get("Recurse"), Value(false));
  EXPECT_EQ(object->Get("Host"), Value("whois.verisign-grs.com"));
  EXPECT_EQ(object->Get("Port"), Value(std::int16_t{43}));
  EXPECT_EQ(object->Get("Timeout"), Value(std::int16_t{10}));
  EXPECT_EQ(object->Get("Result"), Value(""));

  WhoIs own_default("whois.example.test");
  EXPECT_EQ(own_default.Host(), "whois.example.test");
}

TEST(WhoIsProperties, MembersComeInTheirSlotOrder) {
  std::vector<std::string_view> names;
  for (const MemberInfo& m : WhoIs::TypeInformation().members) {
    if (!m.extension) names.push_back(m.name);  // RefusedAtOnce is beyond the interface
  }
  const std::vector<std::string_view> expected = {"Recurse", "Recurse", "Host",   "Host",
                                                  "Port",    "Port",    "Result", "Timeout",
                                                  "Timeout", "Query"};
  EXPECT_EQ(names, expected);
}

// Every TCP port is taken; by name a port reads back as the 16-bit integer it always was where
// it fits one, and as a 32-bit integer above 32767.
TEST(WhoIsProperties, PortTakesEveryTcpPort) {
  struct Case {
    Value written;
    std::optional<std::int32_t> stored;  // none: the write overflows and the old value stays
    Value::Kind read_kind = Value::Kind::Int16;
  };
  const Case cases[] = {{4343, 4343},
                        {"43", 43},
                        {32767, 32767},
                        {-1, -1},  // stored as a 16-bit write stores it; the connection refuses it
                        {32768, 32768, Value::Kind::Int32},
                        {"43043", 43043, Value::Kind::Int32},
                        {65535.4, 65535, Value::Kind::Int32},
                        {65536, std::nullopt},
                        {-32769, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.ToText());
    ObjectRef w = CreateObject("Corvane.WhoIs");
    if (!c.stored) {
      ExpectError([&] { w->Put("Port", c.written); }, errors::kOverflow, "Overflow");
      EXPECT_EQ(w->Get("Port"), Value(std::int16_t{43}));
    } else {
      w->Put("Port", c.written);
      const Value read = w->Get("Port");
      EXPECT_EQ(read.kind(), c.read_kind);
      EXPECT_EQ(read.ToInt32(), *c.stored);
      EXPECT_EQ(dynamic_cast<WhoIs&>(*w).Port(), *c.stored);
    }
  }
}

// ---- the referral line ----

TEST(WhoIsReferral, NameIsTakenToTheLineEndAndTrimmed) {
  // No value means the marker was not found; an empty string means it was found with no name after
  // it. Both end a chain, but the parser must keep them apart.
  struct Case {
    std::string reply;
    std::optional<std::string> name;
  };
  // The expected values fix the order of trimming: blanks go first, carriage returns after. In "
  // a.test \r" the CR shields the last blank, so removing it leaves "a.test ". The following line
  // is used only when the line feed comes directly after the colon.
  const std::vector<Case> cases = {
      {"Domain: x\nnothing here\n", std::nullopt},
      {"Whois Server: a.test\n", "a.test"},
      {"   Registrar WHOIS Server: a.test\r\nnext: line\r\n", "a.test"},
      {"wHoIs sErVeR:a.test", "a.test"},                  // last line, no line feed
      {"whois server:   a.test   \n", "a.test"},          // blanks at both ends
      {"whois server: a.test \r\n", "a.test "},           // a blank before the CR stays
      {"whois server: a.test\r\r\n", "a.test"},           // every trailing CR goes
      {"whois server:\nnext.test\nmore\n", "next.test"},  // the next line is taken
      {"whois server:\n  next.test\r\nmore\n", "next.test"},
      {"whois server:\n\nmore\n", ""},  // the next line is empty
      {"whois server:", ""},
      {"whois server:  \n", ""},
      {"x whois server: first.test\nwhois server: second.test\n", "first.test"},
      {std::string(40000, 'x') + "\nWhois Server: far.test\n", "far.test"},
  };
  for (const Case& c : cases) {
    // Cut short so that the 40000-character reply doesn't flood a failure message.
    SCOPED_TRACE(c.reply.substr(0, 60));
    EXPECT_EQ(whois::ReferredServer(c.reply), c.name);
  }
}

// ---- Query over loopback servers ----

// A chain of servers and what a Recurse query ends with. Without Recurse every case ends at the
// first server.
struct ChainCase {
  // Becomes part of the test name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> replies;  // reply of 127.0.0.1, 127.0.0.2, ...
  std::string host = TcpServerGroup::Address(0);
  bool returns = true;          // the value of Query with Recurse set
  // Index into replies, counted from zero; it must be smaller than their number.
  std::size_t result_from = 0;  // whose reply Result holds with Recurse set
  // Needs one entry for each reply, zeros included, because the test indexes it once per running
  // server.
  std::vector<int> asked;       // connections each server took with Recurse set
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

// In BoundReached the servers are asked in the order 1, 2, 1, 2, 1: five exchanges, giving
// connection counts {3, 2} and a result from index 0. A referral to the current host ends the
// chain without a second connection, even when it differs in letter case or has a trailing dot.
const std::vector<ChainCase>& ChainCases() {
  static const std::vector<ChainCase> cases = {
      {"NoMarker", {"Domain: example.test\n", "unused\n"}, "127.0.0.1", true, 0, {1, 0}},
      {"CrLfReferral",
       {"Domain: x\r\n" + Referral(1) + "end\r\n", "second reply\r\n"},
       "127.0.0.1",
       true,
       1,
       {1, 1}},
      {"LfReferralOddCase",
       {"Domain: x\n   rEgIsTrAr wHoIs sErVeR:   127.0.0.2  \nend\n", "second\n"},
       "127.0.0.1",
       true,
       1,
       {1, 1}},
      {"MarkerOnLastLineWithoutLineFeed",
       {"Domain: x\nWhois Server: 127.0.0.2", "second"},
       "127.0.0.1",
       true,
       1,
       {1, 1}},
      {"TwoReferrals", {Referral(1), Referral(2), "third\n"}, "127.0.0.1", true, 2, {1, 1, 1}},
      {"ReferralToItself", {"x\n" + Referral(0), "unused\n"}, "127.0.0.1", true, 0, {1, 0}},
      {"ReferralToItselfWithATrailingDot",
       {"x\nWhois Server: 127.0.0.1.\n"},
       "127.0.0.1",
       true,
       0,
       {1}},
      {"ReferralToItselfByNameWithATrailingDot",
       {"x\nWhois Server: LOCALHOST.\n"},
       "localhost",
       true,
       0,
       {1}},
      {"MarkerEndingItsLine",
       {"x\nWhois Server:\n127.0.0.2\n", "second\n"},
       "127.0.0.1",
       true,
       1,
       {1, 1}},
      {"ReferralToItselfByNameInOtherCase",
       {"x\nWhois Server: LocalHost\n"},
       "localhost",
       true,
       0,
       {1}},
      {"EmptyReferredName", {"x\nWhois Server:   \r\n", "unused\n"}, "127.0.0.1", true, 0, {1, 0}},
      {"EmptyReferredReply", {Referral(1), ""}, "127.0.0.1", false, 1, {1, 1}},
      {"EmptyFirstReply", {"", "unused\n"}, "127.0.0.1", false, 0, {1, 0}},
      // Two servers naming each other: four referrals are followed, then the fifth reply stays.
      {"BoundReached",
       {"first\n" + Referral(1), "second\n" + Referral(0)},
       "127.0.0.1",
       true,
       0,
       {3, 2}},
      {"LateReferralInALongReply",
       {std::string(40000, '.') + "\n" + Referral(1), "second\n"},
       "127.0.0.1",
       true,
       1,
       {1, 1}},
  };
  return cases;
}

class WhoIsChain : public testing::TestWithParam<std::tuple<ChainCase, bool>> {};

TEST_P(WhoIsChain, EndsWithTheRightReply) {
  const auto& [c, recurse] = GetParam();
  TcpServerGroup servers = WhoisServers(c.replies);
  WhoIs w;
  AimAt(w, servers);
  // Replaces the address set by AimAt, since the self-referral cases by name must start from
  // "localhost" for the comparison of names to matter.
  w.Host(c.host);
  w.Recurse(recurse);

  const bool returned = w.Query(kCriteria);

  const std::size_t from = recurse ? c.result_from : 0;
  EXPECT_EQ(w.Result(), c.replies[from]);
  // Query's return value tells whether the last reply held any text. In EmptyReferredReply it is
  // false although the first server answered, because the empty second reply replaced the first.
  EXPECT_EQ(returned, recurse ? c.returns : !c.replies[0].empty());
  // Following referrals must not change the property: the next Query starts from the configured
  // host again.
  EXPECT_EQ(w.Host(), c.host);
  for (std::size_t i = 0; i < servers.size(); ++i) {
    SCOPED_TRACE(TcpServerGroup::Address(i));
    const int asked = recurse ? c.asked[i] : (i == 0 ? 1 : 0);
    EXPECT_EQ(servers[i].Accepted(), asked);
    // The servers run alongside the test, so wait for the expected number of sessions before
    // reading the recorded requests. ASSERT stops here, as a late session would make the loop
    // below miss a request.
    ASSERT_TRUE(servers[i].WaitForSessions(static_cast<std::size_t>(asked), 5s));
    // Every server asked gets the same criteria, ended by a bare line feed.
    for (const std::string& request : servers[i].Requests()) {
      EXPECT_EQ(request, std::string(kCriteria) + "\n");
    }
  }
}

// Each case runs twice, with and without Recurse, and the suffix keeps the two test names
// distinct.
INSTANTIATE_TEST_SUITE_P(Replies, WhoIsChain,
                         testing::Combine(testing::ValuesIn(ChainCases()), testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Recurse" : "_NoRecurse");
                         });

TEST(WhoIsQuery, HostArgumentAsksThatServerForThisCallOnly) {
  TcpServerGroup servers = WhoisServers({"first\n", "second\n"});
  WhoIs w;
  AimAt(w, servers);
  EXPECT_EQ(w.Call("Query", {kCriteria, TcpServerGroup::Address(1)}), Value(true));
  EXPECT_EQ(w.Result(), "second\n");
  // The argument overrides the property without being stored, which is why the next call reaches
  // the first server again.
  EXPECT_EQ(w.Host(), TcpServerGroup::Address(0));
  EXPECT_EQ(w.Call("Query", {kCriteria, ""}), Value(true));
  EXPECT_EQ(w.Result(), "first\n");
}

TEST(WhoIsQuery, TakesATenMegabyteReplyWhole) {
  std::string big;
  // The loop overshoots ten mebibytes by less than one line, about 30 bytes, so the extra 64 avoid
  // a reallocation.
  big.reserve(10 * 1024 * 1024 + 64);
  for (std::size_t i = 0; big.size() < 10 * 1024 * 1024; ++i) {
    // Numbered lines differ from each other, so a lost, repeated or swapped piece can't go
    // unnoticed in the comparison.
    big += "line " + std::to_string(i) + " of a long reply\r\n";
  }
  for (bool referral_at_end : {false, true}) {
    SCOPED_TRACE(referral_at_end);
    const std::string reply = big + (referral_at_end ? Referral(1) : "");
    TcpServerGroup servers = WhoisServers({reply, "second\n"});
    WhoIs w;
    AimAt(w, servers);
    // The server's close ends the wait; the default timeout leaves a slow sanitizer build time
    // to take ten megabytes (a 2-second timeout may end after just over one).
    w.Timeout(WhoIs::kDefaultTimeout);
    w.Recurse(true);
    ASSERT_TRUE(w.Query(kCriteria));
    if (referral_at_end) {
      // Reached only if the search for the marker covers the whole reply, as the referral is its
      // very last line.
      EXPECT_EQ(w.Result(), "second\n");
    } else {
      EXPECT_EQ(w.Result().size(), reply.size());
      // EXPECT_TRUE rather than EXPECT_EQ, which would print both ten-megabyte strings on a
      // mismatch.
      EXPECT_TRUE(w.Result() == reply);
    }
  }
}

TEST(WhoIsQuery, UnreachableServerFailsAndKeepsTheEarlierResult) {
  TcpServerGroup servers = WhoisServers({"first\n" + Referral(3)});
  // Taken on the group's port because a referral keeps the port of the first server; on another
  // port this would not be the address the chain tries.
  ClosedPort down(TcpServerGroup::Address(3), servers.port());
  WhoIs w;
  AimAt(w, servers);  // not less: counted in whole seconds, a 1-second wait can end at once
  w.Recurse(true);
  ExpectError([&] { w.Query(kCriteria); }, errors::kLibrary, kCouldNotConnect);
  EXPECT_EQ(w.Result(), "first\n" + Referral(3));  // the reply before the failed referral

  // Here the very first connection fails, which shows that Query doesn't clear Result when it
  // starts.
  ExpectError([&] { w.Query(kCriteria, TcpServerGroup::Address(3)); }, errors::kLibrary,
              kCouldNotConnect);
  EXPECT_EQ(w.Result(), "first\n" + Referral(3));
}

TEST(WhoIsQuery, RefusedAtOnceEndsAQueryToARefusingServerAtOnce) {
  ClosedPort down;
  WhoIs w(down.address());
  w.Port(static_cast<std::int32_t>(down.port()));
  w.Timeout(60);  // were it waited out, this would be the test's own limit
  w.RefusedAtOnce(true);
  const auto start = std::chrono::steady_clock::now();
  ExpectError([&] { w.Query(kCriteria); }, errors::kLibrary, kCouldNotConnect);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  ASSERT_TRUE(w.LastFailure());
  EXPECT_EQ(w.LastFailure()->server, down.address());
  EXPECT_EQ(w.LastFailure()->system_error, ECONNREFUSED);
}

TEST(WhoIsQuery, AsksAServerAboveThirtyTwoThousand) {
  for (std::uint16_t port = 61000 + static_cast<std::uint16_t>(::getpid() % 4000);; ++port) {
    std::unique_ptr<test::TcpServer> server;
    try {
      server = std::make_unique<test::TcpServer>(sessions::Whois("high\n"), "127.0.0.1", port);
    } catch (const std::system_error&) {
      ASSERT_LT(port, 65535);
      continue;
    }
    ObjectRef w = CreateObject("Corvane.WhoIs");
    w->Put("Host", "127.0.0.1");
    w->Put("Port", std::to_string(port));
    w->Put("Timeout", 5);
    EXPECT_EQ(w->Call("Query", {kCriteria}), Value(true));
    EXPECT_EQ(w->Get("Result"), Value("high\n"));
    return;
  }
}

TEST(WhoIsQuery, IsRefusedOnAnotherThreadAtOnce) {
  TcpServerGroup servers = WhoisServers({"reply\n"});
  WhoIs w;
  AimAt(w, servers);
  std::string description;
  // The error is turned into text inside the thread, since an exception leaving a thread function
  // ends the process. The string is read only after join.
  std::thread other([&] { description = test::DescriptionOf([&] { w.Query("example.test"); }); });
  other.join();
  EXPECT_EQ(description,
            "The object belongs to another thread: use it only on the thread that created it.");
  // No connection at all: the thread check comes before any network work. The call after it shows
  // that the refusal leaves the object usable on its own thread.
  EXPECT_EQ(servers[0].Accepted(), 0);
  EXPECT_TRUE(w.Query("example.test"));
}

TEST(WhoIsQuery, KeepsTheFirstSixteenMebibytesOfAReplyThatNeverEnds) {
  // A server that sends without end and never closes: the exchange stops at the cap, well before
  // the timeout, and keeps what it has.
  const std::string piece(64 * 1024, 'w');
  // The handler uses piece by reference, so piece must be declared first and outlive the server.
  // At 64 KiB a send, 256 full pieces make up the sixteen mebibytes.
  test::TcpServer endless([&](test::Peer& peer) {
    peer.ReadLine();
    for (;;) peer.Send(piece);
  });
  WhoIs w;
  w.Host(endless.address());
  w.Port(static_cast<std::int32_t>(endless.port()));
  w.Timeout(WhoIs::kDefaultTimeout);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(w.Query(kCriteria));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(WhoIs::kDefaultTimeout));
  EXPECT_EQ(w.Result().size(), WhoIs::kMaxReply);
  EXPECT_EQ(w.Result().find_first_not_of('w'), std::string::npos);
  ASSERT_EQ(w.Exchanges().size(), 1u);
  // Reaching the cap is an ending of its own, distinct from a timeout, and Query still returns
  // true.
  EXPECT_EQ(w.Exchanges()[0].ending, WhoIs::Ending::kCutOff);
  EXPECT_EQ(w.Exchanges()[0].reply.size(), WhoIs::kMaxReply);
}

TEST(WhoIsQuery, EveryPropertyIsRefusedOnAnotherThreadDirectlyAndByName) {
  WhoIs w("whois.example.test");
  // The writes use values other than the current ones, so a refused call that still stored
  // something would show in the checks at the end.
  const std::vector<std::pair<const char*, std::function<void()>>> accessors = {
      {"Recurse", [&] { w.Recurse(); }},
      {"Recurse write", [&] { w.Recurse(true); }},
      {"Host", [&] { w.Host(); }},
      {"Host write", [&] { w.Host("other.test"); }},
      {"Port", [&] { w.Port(); }},
      {"Port write", [&] { w.Port(4343); }},
      {"Result", [&] { w.Result(); }},
      {"Timeout", [&] { w.Timeout(); }},
      {"Timeout write", [&] { w.Timeout(3); }},
      {"Exchanges", [&] { w.Exchanges(); }},
      {"LastFailure", [&] { w.LastFailure(); }},
  };
  for (const auto& accessor : accessors) {
    EXPECT_EQ(test::DescriptionOnAnotherThread(accessor.second), errors::kWrongThread.description)
        << accessor.first;
  }
  test::ExpectEveryMemberRefusedOnAnotherThread(w);
  // Back on the owning thread: none of the refused writes, directly or by name, may have taken
  // effect.
  EXPECT_FALSE(w.Recurse());
  EXPECT_EQ(w.Host(), "whois.example.test");
  EXPECT_EQ(w.Port(), WhoIs::kDefaultPort);
  EXPECT_EQ(w.Timeout(), WhoIs::kDefaultTimeout);
  EXPECT_EQ(w.Result(), "");
}

// ---- the chain, for C++ callers ----

TEST(WhoIsExchanges, RecordEachServerItsReplyAndHowItEnded) {
  // The middle server sends a reply with a referral but never closes: its exchange runs out of
  // time, and the chain goes on from what arrived.
  const std::string middle = "second\n" + Referral(2);
  TcpServerGroup servers({sessions::Whois("first\n" + Referral(1)),
                          sessions::Slow(middle, middle.size(), 0ms, false),
                          sessions::Whois("third\n")});
  WhoIs w;
  // The two-second timeout set here is what ends the middle exchange, so the test takes about that
  // long.
  AimAt(w, servers);
  w.Recurse(true);
  ASSERT_TRUE(w.Query(kCriteria));

  using E = WhoIs::Ending;
  const std::vector<std::tuple<std::string, std::string, E>> expected = {
      {TcpServerGroup::Address(0), "first\n" + Referral(1), E::kClosed},
      {TcpServerGroup::Address(1), middle, E::kTimedOut},
      {TcpServerGroup::Address(2), "third\n", E::kClosed},
  };
  std::vector<std::tuple<std::string, std::string, E>> got;
  for (const WhoIs::Exchange& e : w.Exchanges()) got.emplace_back(e.server, e.reply, e.ending);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(w.Result(), "third\n");
  // A timeout after some text has arrived counts as an ending, not a failure; the referral inside
  // that text is still followed.
  EXPECT_FALSE(w.LastFailure().has_value());
}

TEST(WhoIsExchanges, AFailedReferralNamesItsServerUntilTheNextQuery) {
  TcpServerGroup servers = WhoisServers({"first\n" + Referral(3)});
  ClosedPort down(TcpServerGroup::Address(3), servers.port());
  WhoIs w;
  AimAt(w, servers);
  w.Recurse(true);
  ExpectError([&] { w.Query(kCriteria); }, errors::kLibrary, kCouldNotConnect);
  // A server that could not be reached gets no exchange entry; it is reported through LastFailure
  // only.
  ASSERT_EQ(w.Exchanges().size(), 1u);
  EXPECT_EQ(w.Exchanges()[0].server, TcpServerGroup::Address(0));
  EXPECT_EQ(w.Exchanges()[0].reply, w.Result());
  ASSERT_TRUE(w.LastFailure().has_value());
  EXPECT_EQ(w.LastFailure()->server, TcpServerGroup::Address(3));
  EXPECT_EQ(w.LastFailure()->error.number(), errors::kLibrary);
  EXPECT_EQ(w.LastFailure()->error.description(), kCouldNotConnect);

  // The next Query starts a chain of its own.
  w.Recurse(false);
  ASSERT_TRUE(w.Query(kCriteria));
  EXPECT_FALSE(w.LastFailure().has_value());
  // Still one entry, not two: the list is replaced by each Query, not extended.
  ASSERT_EQ(w.Exchanges().size(), 1u);
}

TEST(WhoIsNames, AReferralToASlowNameFailsWithinTimeoutAndKeepsTheFirstReply) {
  // The rest runs only where this returns true, in a network of the test's own, so that the lookup
  // can't reach a real name server.
  if (!test::RunInOwnNetwork("")) return;
  test::NameServer silent(std::nullopt);
  const std::string first = "Domain: example.test\nWhois Server: slow.test\n";
  TcpServerGroup servers = WhoisServers({first});
  WhoIs w;
  AimAt(w, servers);
  // Shorter than AimAt's two seconds; the bounds checked below depend on this value.
  w.Timeout(1);
  w.Recurse(true);
  const auto start = std::chrono::steady_clock::now();
  ExpectError([&] { w.Query(kCriteria); }, errors::kLibrary, kCouldNotConnect);
  const double taken =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The first server answers at once; the lookup of the referred name has the Timeout.
  EXPECT_GE(taken, 1.0);
  // The lower bound shows that the lookup really waited, the upper one that retries inside the
  // resolver can't stretch the wait to a second full Timeout.
  EXPECT_LT(taken, 2.0);
  EXPECT_EQ(w.Result(), first);
  EXPECT_TRUE(silent.WaitForQueries(1, 5s));  // the name was asked of the test's server only
}

}  // namespace
}  // namespace corvane
