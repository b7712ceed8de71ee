#include "corvane/telnet/telnet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/library/registry.h"
#include "corvane/telnet/internal/incremental_search.h"
#include "corvane/transport/errors.h"
#include "fixtures/own_network.h"
#include "fixtures/tcp_servers.h"
#include "support/errors.h"
#include "support/other_thread.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::TcpServer;
namespace sessions = test::sessions;

constexpr std::string_view kCouldNotConnect = "WinSock could not connect.";
constexpr std::string_view kConnectionClosed = "Connection is closed.";

// Seconds that f takes.
double SecondsTaken(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using test::ExpectError;

// A Telnet object connected to `server`, with a connect timeout short enough for tests.
void ConnectTo(Telnet& t, const TcpServer& server) {
  t.Timeout(2);
  t.Connect(server.address(), server.port());
  ASSERT_TRUE(t.ConnectionOpen());
}

// ---- properties and registration ----

TEST(TelnetProperties, StartWithTheirInitialValuesAndKinds) {
  ObjectRef object = CreateObject("Corvane.Telnet");
  ASSERT_NE(dynamic_cast<Telnet*>(object.get()), nullptr);
  EXPECT_EQ(object->Get("Host"), Value(""));
  EXPECT_EQ(object->Get("Port").kind(), Value::Kind::Int32);
  EXPECT_EQ(object->Get("Port").ToInt32(), 23);
  EXPECT_EQ(object->Get("Timeout").kind(), Value::Kind::Int16);
  EXPECT_EQ(object->Get("Timeout").ToInt32(), 5);
  EXPECT_EQ(object->Get("TruncateOnRead"), Value(true));
  EXPECT_EQ(object->Get("Received"), Value(""));
  EXPECT_EQ(object->Get("ConnectionOpen"), Value(false));
}

TEST(TelnetProperties, MembersComeInTheirSlotOrder) {
  std::vector<std::string_view> names;
  for (const MemberInfo& m : Telnet::TypeInformation().members) {
    if (!m.extension) names.push_back(m.name);  // RefusedAtOnce is beyond the interface
  }
  const std::vector<std::string_view> expected = {
      "Host",    "Host",           "Port",           "Port",        "Timeout",
      "Timeout", "TruncateOnRead", "TruncateOnRead", "Received",    "Connect",
      "Send",    "Disconnect",     "Wait",           "WaitForText", "ConnectionOpen"};
  EXPECT_EQ(names, expected);
}

TEST(TelnetProperties, PortTakesEveryTcpPortAndReadsBackThirtyTwoBits) {
  struct Case {
    Value written;
    std::int32_t stored;  // -1: the write overflows and the old value stays
  };
  // What a 16-bit write stored it still stores (a negative port is refused only by Connect);
  // the ports above 32767 are stored too, given as numbers or text.
  const Case cases[] = {{32767, 32767}, {"80", 80},     {79.5, 80},       {-32768, -32768},
                        {32768, 32768}, {65535, 65535}, {"40000", 40000}, {65534.5, 65534},
                        {65536, -1},    {-32769, -1},   {"70000", -1},    {1e10, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.ToText());
    Telnet t;
    if (c.stored == -1) {
      ExpectError([&] { t.Put("Port", c.written); }, errors::kOverflow, "Overflow");
      EXPECT_EQ(t.Port(), Telnet::kDefaultPort);
    } else {
      t.Put("Port", c.written);
      Value read = t.Get("Port");
      EXPECT_EQ(read.kind(), Value::Kind::Int32);
      EXPECT_EQ(read.ToInt32(), c.stored);
    }
  }
  Telnet t;
  ExpectError([&] { t.Put("Port", "telnet"); }, errors::kTypeMismatch, "Type mismatch");
}

TEST(TelnetProperties, RefusedAtOnceIsAnExtensionOffAtFirst) {
  Telnet t;
  EXPECT_FALSE(t.RefusedAtOnce());
  const MemberInfo* row =
      Telnet::TypeInformation().FindAny("RefusedAtOnce", MemberKind::PropertyGet);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->extension);
  // Callers by name see only the specified interface.
  EXPECT_EQ(test::ErrorOf([&] { t.Get("RefusedAtOnce"); }), 438);
  t.RefusedAtOnce(true);
  EXPECT_TRUE(t.RefusedAtOnce());
}

// ---- Connect ----

TEST(TelnetConnect, StoresItsArgumentsAndReusesThemWhenCalledWithout) {
  TcpServer server(sessions::Silent());
  ObjectRef t = CreateObject("Corvane.Telnet");
  t->Put("Timeout", 2);
  t->Call("Connect", {server.address(), static_cast<std::int32_t>(server.port())});
  EXPECT_EQ(t->Get("Host"), Value(server.address()));
  EXPECT_EQ(t->Get("Port").ToInt32(), server.port());
  EXPECT_EQ(t->Get("ConnectionOpen"), Value(true));

  t->Call("Disconnect");
  EXPECT_EQ(t->Get("ConnectionOpen"), Value(false));
  t->Call("Connect");  // both arguments missing
  EXPECT_EQ(t->Get("ConnectionOpen"), Value(true));
  t->Call("Connect", {"", ""});  // empty texts count as not given
  EXPECT_EQ(t->Get("ConnectionOpen"), Value(true));
  EXPECT_EQ(t->Get("Host"), Value(server.address()));
}

TEST(TelnetConnect, RefusedConnectionStillWaitsOutTheTimeout) {
  ClosedPort closed;
  Telnet t;
  t.Timeout(2);
  const double taken = SecondsTaken([&] {
    ExpectError([&] { t.Connect(closed.address(), closed.port()); }, errors::kLibrary,
                kCouldNotConnect);
  });
  EXPECT_GE(taken, 2.0);  // a wait of N seconds lasts N seconds, never less
  EXPECT_LT(taken, 3.0);
  EXPECT_FALSE(t.ConnectionOpen());

  // The failed attempt has been closed: the object connects again at once.
  TcpServer server(sessions::Silent());
  ConnectTo(t, server);
}

// A TCP server on a port above 32767 (and above the kernel's ephemeral range, so no outgoing
// connection holds it).
std::unique_ptr<TcpServer> HighPortServer(test::Session session) {
  for (std::uint16_t port = 61000 + static_cast<std::uint16_t>(::getpid() % 4000);; ++port) {
    try {
      return std::make_unique<TcpServer>(session, "127.0.0.1", port);
    } catch (const std::system_error&) {
      if (port == 65535) throw;
    }
  }
}

TEST(TelnetConnect, ReachesAPortAboveThirtyTwoThousand) {
  std::unique_ptr<TcpServer> server = HighPortServer(sessions::BannerThenAnswer());
  ASSERT_GT(server->port(), 32767);
  ObjectRef t = CreateObject("Corvane.Telnet");
  t->Put("Timeout", 2);
  t->Call("Connect", {server->address(), std::to_string(server->port())});
  EXPECT_EQ(t->Get("ConnectionOpen"), Value(true));
  EXPECT_EQ(t->Get("Port"), Value(static_cast<std::int32_t>(server->port())));
}

// With RefusedAtOnce the refusal ends the wait: a Timeout this long would otherwise be the
// test's own limit.
TEST(TelnetConnect, RefusedAtOnceEndsARefusedAttemptAtOnce) {
  ClosedPort closed;
  Telnet t;
  t.Timeout(60);
  t.RefusedAtOnce(true);
  const double taken = SecondsTaken([&] {
    ExpectError([&] { t.Connect(closed.address(), closed.port()); }, errors::kLibrary,
                kCouldNotConnect);
  });
  EXPECT_LT(taken, 30.0);
  EXPECT_EQ(t.ConnectSystemError(), ECONNREFUSED);
  EXPECT_FALSE(t.ConnectionOpen());

  // And a connection that comes up is untouched by it.
  TcpServer server(sessions::Silent());
  ConnectTo(t, server);
  EXPECT_EQ(t.ConnectSystemError(), 0);
}

// A listening socket whose queue of connections is full drops further attempts without an
// answer, as a silent host does: RefusedAtOnce still waits out Timeout for it.
TEST(TelnetConnect, RefusedAtOnceStillWaitsForASilentHost) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  ASSERT_EQ(::listen(listener, 0), 0);
  // Fill the queue: these are never accepted.
  std::vector<int> queued;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    queued.push_back(fd);
  }
  std::this_thread::sleep_for(200ms);  // for the handshakes to settle into the queue

  Telnet t;
  t.Timeout(1);
  t.RefusedAtOnce(true);
  const double taken = SecondsTaken([&] {
    ExpectError([&] { t.Connect("127.0.0.1", ntohs(address.sin_port)); }, errors::kLibrary,
                kCouldNotConnect);
  });
  EXPECT_GE(taken, 1.0);
  EXPECT_EQ(t.ConnectSystemError(), 0);  // nothing failed: the attempt was still under way
  for (int fd : queued) ::close(fd);
  ::close(listener);
}

TEST(TelnetConnect, TimeoutZeroOrLessDoesNotWait) {
  TcpServer server(sessions::Silent());
  for (int timeout : {0, -3}) {
    Telnet t;
    t.Timeout(timeout);
    const double taken = SecondsTaken([&] {
      ExpectError([&] { t.Connect(server.address(), server.port()); }, errors::kLibrary,
                  kCouldNotConnect);
    });
    EXPECT_LT(taken, 1.0);
  }
}

// ---- Send ----

TEST(TelnetSend, RefusesAConnectionThatIsNotOpen) {
  Telnet before;
  ExpectError([&] { before.Send("hello\n"); }, errors::kLibrary, kConnectionClosed);

  TcpServer server(sessions::BannerThenAnswer());
  Telnet after;
  ConnectTo(after, server);
  after.Send("hello\n");
  after.Wait();  // the server answers and closes
  EXPECT_FALSE(after.ConnectionOpen());
  ExpectError([&] { after.Send("again\n"); }, errors::kLibrary, kConnectionClosed);

  Telnet disconnected;
  ConnectTo(disconnected, server);
  disconnected.Disconnect();
  ExpectError([&] { disconnected.Send("x"); }, errors::kLibrary, kConnectionClosed);
}

TEST(TelnetSend, SendsTheBytesAsTheyAreAndAddsNothing) {
  TcpServer server(sessions::Record());
  Telnet t;
  ConnectTo(t, server);
  t.Send("no line end");
  t.Send(std::string("\xFF\xFB\x01\0z", 5));
  t.Send(42);
  t.Disconnect();
  ASSERT_TRUE(server.WaitForSessions(1, 5s));
  EXPECT_EQ(server.Requests().at(0), std::string("no line end\xFF\xFB\x01\0z42", 18));
}

// EndSending is shutdown(2)'s half close: the peer reads the end of what was sent, answers, and
// the answer still arrives.
TEST(TelnetSend, EndSendingHalfClosesAfterEverythingSent) {
  TcpServer server([](test::Peer& peer) {
    // Not reading at first, so the kernel's buffers fill and the rest of a send waits in ours.
    peer.Pause(200ms);
    const std::string all = peer.ReadToEnd();
    peer.Send("got " + std::to_string(all.size()) + " bytes");
  });
  Telnet t;
  ConnectTo(t, server);
  t.TruncateOnRead(false);
  const std::string big(32 * 1024 * 1024, 'b');  // more than the kernel's buffers hold
  t.Send(big);
  EXPECT_GT(t.SendQueued(), 0u);
  t.EndSending();
  ExpectError([&] { t.Send("late"); }, errors::kLibrary, kConnectionClosed);
  t.Wait(60);  // the server closes after its answer
  EXPECT_EQ(t.Received(), "got 33554432 bytes");
  EXPECT_EQ(t.SendQueued(), 0u);
}

// By name, Connect and WaitForText answer nothing, as specified; their rows' outcome, which
// Python calls, says whether the wait got what it waited for.
TEST(TelnetTable, WaitsAnswerNothingByNameAndTheirOutcomeForPython) {
  TcpServer server(sessions::BannerThenAnswer());
  ObjectRef t = CreateObject("Corvane.Telnet");
  t->Put("TruncateOnRead", false);
  const TypeInfo& type = t->Type();
  const MemberInfo& connect = *type.Find("Connect", MemberKind::Method);
  const MemberInfo& wait_for_text = *type.Find("WaitForText", MemberKind::Method);
  const Value address(server.address()), port(static_cast<std::int32_t>(server.port()));
  EXPECT_TRUE(t->Call("Connect", {address, port}).IsEmpty());
  EXPECT_TRUE(t->Call("WaitForText", {"login: ", 2}).IsEmpty());
  EXPECT_EQ(CallMethod(*t, connect, {address, port}, true), Value(true));
  EXPECT_EQ(CallMethod(*t, wait_for_text, {"login: ", 2}, true), Value(true));
  EXPECT_EQ(CallMethod(*t, wait_for_text, {"never sent", 0}, true), Value(false));

  ClosedPort closed;
  t->Put("Timeout", 0);
  const Value closed_port(static_cast<std::int32_t>(closed.port()));
  EXPECT_EQ(CallMethod(*t, connect, {Value(closed.address()), closed_port}, true), Value(false));
  EXPECT_EQ(test::ErrorOf([&] {
              t->Call("Connect", {Value(closed.address()), closed_port});
            }),
            errors::kLibrary);
}

TEST(TelnetTry, TheCppFormsAnswerAsPythonsDo) {
  TcpServer server(sessions::BannerThenAnswer());
  Telnet t;
  t.TruncateOnRead(false);
  EXPECT_TRUE(t.TryConnect(server.address(), static_cast<std::int32_t>(server.port())));
  EXPECT_TRUE(t.TryWaitForText("login: ", 2));
  EXPECT_FALSE(t.TryWaitForText("never sent", 0));

  ClosedPort closed;
  Telnet refused;
  refused.Timeout(0);
  EXPECT_FALSE(refused.TryConnect(closed.address(), static_cast<std::int32_t>(closed.port())));
  EXPECT_FALSE(refused.TryWaitForText("x", 1));  // not connected: at once, and nothing there
  // Any other failure still raises.
  ExpectError([&] { refused.TryConnect(closed.address(), "not a port"); }, 13, "Type mismatch");
}

// ---- receiving ----

TEST(TelnetReceive, OptionBytesStayInTheTextAndAreNotAnswered) {
  TcpServer server(sessions::BannerThenAnswer());
  Telnet t;
  t.TruncateOnRead(false);
  ConnectTo(t, server);
  t.WaitForText("login: ", 2);
  EXPECT_EQ(t.Received(), sessions::BannerWithOptions());
  t.Send("guest\n");
  t.Wait();
  EXPECT_FALSE(t.ConnectionOpen());
  EXPECT_EQ(t.Received(), sessions::BannerWithOptions() + "You said: guest\n");
  ASSERT_TRUE(server.WaitForSessions(1, 5s));
  // Had the client answered IAC DO ECHO, its reply would stand in front of the line.
  EXPECT_EQ(server.Requests().at(0), "guest\n");
}

TEST(TelnetReceive, TruncateOnReadEmptiesOnlyWhenSet) {
  for (bool truncate : {true, false}) {
    SCOPED_TRACE(truncate);
    TcpServer server(sessions::Echo());
    Telnet t;
    t.TruncateOnRead(truncate);
    ConnectTo(t, server);
    t.Send("one\n");
    t.WaitForText("one\n", 2);
    EXPECT_EQ(t.Received(), "one\n");
    EXPECT_EQ(t.Received(), truncate ? "" : "one\n");
    t.Send("two\n");
    t.WaitForText("two\n", 2);
    EXPECT_EQ(t.Received(), truncate ? "two\n" : "one\ntwo\n");
  }
}

TEST(TelnetReceive, ReceivedTextOutlivesDisconnectAndReconnect) {
  TcpServer server(sessions::BannerThenAnswer());
  Telnet t;
  ConnectTo(t, server);
  t.WaitForText("login: ", 2);
  t.Disconnect();
  t.Connect();
  // The first prompt is still in the text, so waiting for "login: " alone would end at once,
  // before the second banner has come.
  t.WaitForText("login: " + sessions::BannerWithOptions(), 5);
  EXPECT_EQ(t.Received(), sessions::BannerWithOptions() + sessions::BannerWithOptions());
}

TEST(TelnetReceive, DestroyingAnOpenConnectionClosesIt) {
  TcpServer server(sessions::Silent());
  {
    Telnet t;
    ConnectTo(t, server);
  }
  EXPECT_TRUE(server.WaitForSessions(1, 5s));
}

// ---- nothing lost on close ----

// 20 MB of bytes that differ from one position to the next, so a lost or repeated piece shows.
std::string Payload() {
  std::string bytes(20 * 1000 * 1000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 8);
  return bytes;
}

TEST(TelnetClose, EveryByteSentReachesThePeerBeforeTheConnectionEnds) {
  const std::string payload = Payload();
  for (const char* how : {"Disconnect", "destruction"}) {
    SCOPED_TRACE(how);
    TcpServer sink(sessions::Record());  // reads until the client closes, counting all of it
    {
      Telnet t;
      ConnectTo(t, sink);
      t.Timeout(10);  // time enough for a slow sanitizer build
      t.Send(payload);
      if (std::string_view(how) == "Disconnect") {
        t.Disconnect();
        EXPECT_FALSE(t.ConnectionOpen());
      }
    }
    ASSERT_TRUE(sink.WaitForSessions(1, 10s));
    const std::vector<std::string> got = sink.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), payload.size());
    EXPECT_TRUE(got[0] == payload);
  }
}

TEST(TelnetClose, APeerThatDoesNotReadHoldsDisconnectForTimeoutAtMost) {
  // Never reads: the socket buffers fill and stay full.
  TcpServer stuck([](test::Peer& peer) { peer.Pause(30s); });
  Telnet t;
  ConnectTo(t, stuck);
  t.Timeout(1);
  t.Send(Payload());
  const double taken = SecondsTaken([&] { t.Disconnect(); });
  EXPECT_GE(taken, 1.0);
  EXPECT_LT(taken, 2.5);
  EXPECT_FALSE(t.ConnectionOpen());
  ExpectError([&] { t.Send("x"); }, errors::kLibrary, kConnectionClosed);
}

TEST(TelnetConnect, ReachesAServerOnIpv6Loopback) {
  std::unique_ptr<TcpServer> server;
  try {
    server = std::make_unique<TcpServer>(sessions::Echo(), "::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no ::1 on this machine";
  }
  Telnet t;
  t.Timeout(2);
  t.Connect("::1", server->port());
  ASSERT_TRUE(t.ConnectionOpen());
  t.Send("over six\n");
  t.WaitForText("over six\n", 5);
  EXPECT_EQ(t.Received(), "over six\n");
  t.Disconnect();
  EXPECT_TRUE(server->WaitForSessions(1, 5s));
}

// ---- Wait ----

TEST(TelnetWait, WithoutSecondsEndsWhenThePeerClosesWithEverythingReceived) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  for (const Value& seconds : {Value::Missing(), Value(""), Value()}) {
    TcpServer server(sessions::Slow(text, 37, 5ms, true));
    Telnet t;
    ConnectTo(t, server);
    t.Wait(seconds);
    EXPECT_FALSE(t.ConnectionOpen());
    EXPECT_EQ(t.Received(), text);
  }
}

TEST(TelnetWait, ZeroOrNegativeSecondsReturnAtOnce) {
  TcpServer server(sessions::Silent());
  Telnet t;
  ConnectTo(t, server);
  for (const Value& seconds : {Value(0), Value(-5), Value("0")}) {
    EXPECT_LT(SecondsTaken([&] { t.Wait(seconds); }), 1.0);
  }
  EXPECT_TRUE(t.ConnectionOpen());
}

TEST(TelnetWait, LastsItsSecondsOnAQuietConnection) {
  TcpServer server(sessions::Silent());
  Telnet t;
  ConnectTo(t, server);
  const double taken = SecondsTaken([&] { t.Wait(2); });
  EXPECT_GE(taken, 2.0);
  EXPECT_LT(taken, 3.0);
}

TEST(TelnetWait, BadSecondsFailBeforeWaiting) {
  TcpServer server(sessions::Silent());
  Telnet t;
  ConnectTo(t, server);
  ExpectError([&] { t.Wait("soon"); }, errors::kTypeMismatch, "Type mismatch");
  ExpectError([&] { t.Wait(40000); }, errors::kOverflow, "Overflow");
  ExpectError([&] { t.WaitForText("x", 40000); }, errors::kOverflow, "Overflow");
}

TEST(TelnetWait, ReturnsAtOnceWhenNotConnected) {
  Telnet t;
  EXPECT_LT(SecondsTaken([&] {
              t.Wait();
              t.WaitForText("x", 30);
            }),
            1.0);
}

// ---- WaitForText ----

TEST(TelnetWaitForText, FindsTextThatArrivedBeforeTheCall) {
  TcpServer server(sessions::BannerThenAnswer());
  Telnet t;
  t.TruncateOnRead(false);
  ConnectTo(t, server);
  t.WaitForText("login: ", 2);
  ASSERT_EQ(t.Received(), sessions::BannerWithOptions());
  EXPECT_LT(SecondsTaken([&] { t.WaitForText("Welcome", 5); }), 1.0);
  EXPECT_LT(SecondsTaken([&] { t.WaitForText("", 5); }), 1.0);  // found: the text is not empty
}

TEST(TelnetWaitForText, FindsTextThatArrivesInPiecesWhileWaiting) {
  // Two-byte pieces split "END" across arrivals, as a slow line would.
  const std::string text = "abcdefgEND-and-more";
  TcpServer server(sessions::Slow(text, 2, 20ms, false));
  Telnet t;
  t.TruncateOnRead(false);
  ConnectTo(t, server);
  EXPECT_LT(SecondsTaken([&] { t.WaitForText("END", 10); }), 5.0);
  EXPECT_NE(t.Received().find("END"), std::string::npos);
  EXPECT_TRUE(t.ConnectionOpen());
}

TEST(TelnetWaitForText, GivesUpWithoutErrorWhenTheTextNeverComes) {
  TcpServer server(sessions::Silent());
  Telnet t;
  ConnectTo(t, server);
  for (const char* criteria : {"never", ""}) {  // empty criteria: the received text is empty
    SCOPED_TRACE(criteria);
    const double taken = SecondsTaken([&] { t.WaitForText(criteria, 2); });
    EXPECT_GE(taken, 2.0);
    EXPECT_LT(taken, 3.0);
  }
  EXPECT_LT(SecondsTaken([&] { t.WaitForText("never", 0); }), 1.0);
  EXPECT_EQ(t.Received(), "");
}

TEST(TelnetWaitForText, ReturnsAtOnceOnAClosedConnectionEvenWhenTheTextIsThere) {
  TcpServer server(sessions::BannerThenAnswer());
  Telnet t;
  t.TruncateOnRead(false);
  ConnectTo(t, server);
  t.Send("hi\n");
  t.Wait();
  ASSERT_FALSE(t.ConnectionOpen());
  EXPECT_LT(SecondsTaken([&] {
              t.WaitForText("You said", 10);
              t.WaitForText("absent", 10);
            }),
            1.0);
}

TEST(TelnetWaitForText, SearchesAnewAfterTheCriteriaChangesOrTheTextIsEmptied) {
  TcpServer server(sessions::Echo());
  Telnet t;
  ConnectTo(t, server);
  t.Send(std::string(200, 'a') + "\n");
  t.WaitForText("\n", 2);
  t.WaitForText("zz", 1);  // searches all 201 characters in vain
  // Another criteria must look at the whole text again, not only past where "zz" stopped.
  EXPECT_LT(SecondsTaken([&] { t.WaitForText("aaa", 2); }), 1.0);

  t.WaitForText("zz", 1);
  ASSERT_EQ(t.Received().size(), 201u);  // empties the text
  // The new text grows past the old searched length before the next search.
  t.Send("zz" + std::string(300, 'b') + "\n");
  t.Wait(1);
  EXPECT_LT(SecondsTaken([&] { t.WaitForText("zz", 2); }), 1.0);
}

// The search on its own, step by step, as the received text grows and is emptied.
TEST(IncrementalSearch, FindsMatchesAnywhereAcrossGrowth) {
  struct Step {
    std::string text;
    std::string criteria;
    bool found;
    bool reset_before = false;
  };
  const std::vector<Step> steps = {
      {"", "", false},
      {"x", "", true},
      {"abc", "cde", false},
      {"abcd", "cde", false},
      {"abcde", "cde", true},    // straddles the end of the earlier searches
      {"abcde", "cde", true},    // still there on the next call
      {"abcdefgh", "ab", true},  // a new criteria searches from the start
      {"abcdefgh", "zz", false},
      {"zz", "zz", true},  // shorter than what was searched: emptied and refilled
      {"q", "zz", false, true},
      {"q" + std::string(20, 'x') + "zz", "zz", true},
      {"abcdefghij", "zz", false},
      {"zzabcdefghijkl", "zz", true, true},  // emptied and refilled past the old length
  };
  telnet::IncrementalSearch search;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text + " / " + s.criteria);
    if (s.reset_before) search.Reset();
    EXPECT_EQ(search.Contains(s.text, s.criteria), s.found);
  }
}

TEST(TelnetThreads, EveryMethodIsRefusedOnAnotherThreadAtOnce) {
  TcpServer server(sessions::Echo());
  Telnet t;
  ConnectTo(t, server);
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Connect", [&] { t.Connect(); }},   {"Send", [&] { t.Send("x\n"); }},
      {"Wait", [&] { t.Wait(5); }},        {"WaitForText", [&] { t.WaitForText("x", 5); }},
      {"Received", [&] { t.Received(); }}, {"Disconnect", [&] { t.Disconnect(); }},
  };
  for (const auto& [name, method] : calls) {
    // A named copy: Clang 14 does not let a lambda capture a structured binding.
    const std::function<void()>& call = method;
    std::string description;
    double taken = 0;
    std::thread other(
        [&] { taken = SecondsTaken([&] { description = test::DescriptionOf(call); }); });
    other.join();
    EXPECT_EQ(description,
              "The object belongs to another thread: use it only on the thread that created it.")
        << name;
    EXPECT_LT(taken, 1.0) << name;
  }
  EXPECT_TRUE(t.ConnectionOpen());  // none of them touched the connection
  t.Send("still here\n");
  t.WaitForText("still here\n", 5);
  EXPECT_EQ(t.Received(), "still here\n");
}

TEST(TelnetThreads, EveryPropertyIsRefusedOnAnotherThreadDirectlyAndByName) {
  TcpServer server(sessions::Echo());
  Telnet t;
  ConnectTo(t, server);
  // The C++ accessors, reads and writes alike.
  const std::vector<std::pair<const char*, std::function<void()>>> accessors = {
      {"Host", [&] { t.Host(); }},
      {"Host write", [&] { t.Host("elsewhere.test"); }},
      {"Port", [&] { t.Port(); }},
      {"Port write", [&] { t.Port(80); }},
      {"Timeout", [&] { t.Timeout(); }},
      {"Timeout write", [&] { t.Timeout(9); }},
      {"TruncateOnRead", [&] { t.TruncateOnRead(); }},
      {"TruncateOnRead write", [&] { t.TruncateOnRead(false); }},
      {"ConnectionOpen", [&] { t.ConnectionOpen(); }},
      {"ReceivedSize", [&] { t.ReceivedSize(); }},
  };
  for (const auto& accessor : accessors) {
    EXPECT_EQ(test::DescriptionOnAnotherThread(accessor.second), errors::kWrongThread.description)
        << accessor.first;
  }
  // Every member of the interface, by name.
  test::ExpectEveryMemberRefusedOnAnotherThread(t);

  // Nothing was changed, and the connection is as it was.
  EXPECT_EQ(t.Host(), server.address());
  EXPECT_EQ(t.Port(), server.port());
  EXPECT_EQ(t.Timeout(), 2);
  EXPECT_TRUE(t.TruncateOnRead());
  ASSERT_TRUE(t.ConnectionOpen());
  t.Send("unchanged\n");
  t.WaitForText("unchanged\n", 5);
  EXPECT_EQ(t.Received(), "unchanged\n");
}

// ---- host names, in a network of the test's own ----

constexpr std::string_view kHosts = "127.0.0.1 near.test\n";

TEST(TelnetNames, ConnectToASlowNameEndsWithinTimeoutWhileOtherEventsRun) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  test::NameServer silent(std::nullopt);
  // Another connection of this thread keeps receiving while Connect waits for the name.
  TcpServer talker(sessions::Slow(std::string(100, '.'), 1, 50ms, false));
  Telnet other;
  ConnectTo(other, talker);

  TcpServer server(sessions::Echo());
  Telnet t;
  t.Timeout(1);
  const std::size_t before = other.ReceivedSize();
  const double taken = SecondsTaken([&] {
    ExpectError([&] { t.Connect("slow.test", server.port()); }, errors::kLibrary, kCouldNotConnect);
  });
  EXPECT_GE(taken, 1.0);
  EXPECT_LT(taken, 2.0);
  EXPECT_GT(other.ReceivedSize(), before);
  EXPECT_FALSE(t.ConnectionOpen());
  EXPECT_EQ(t.Host(), "slow.test");

  // The abandoned lookup is no hindrance: a name that resolves connects at once.
  t.Timeout(2);
  t.Connect("near.test");
  ASSERT_TRUE(t.ConnectionOpen());
  t.Send("by name\n");
  t.WaitForText("by name\n", 5);
  EXPECT_EQ(t.Received(), "by name\n");
}

TEST(TelnetNames, ANameThatDoesNotResolveRaisesHostNotFoundWithoutWaitingOutTheTimeout) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  test::NameServer server(0ms);
  Telnet t;
  t.Timeout(5);
  const double taken = SecondsTaken([&] {
    ExpectError([&] { t.Connect("absent.test", 23); }, errors::socket::kHostNotFound.number,
                errors::socket::kHostNotFound.description);
  });
  EXPECT_LT(taken, 2.0);
  EXPECT_FALSE(t.ConnectionOpen());
}

}  // namespace
}  // namespace corvane
