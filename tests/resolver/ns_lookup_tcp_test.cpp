// NSLookup over TCP: a truncated answer followed over TCP to the same server and port, the
// truncated answer standing when TCP fails, and TCP from the start.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/automation/event_pump.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/ns_lookup.h"
#include "corvane/transport/errors.h"
#include "fixtures/dns_responder.h"
#include "fixtures/knot_suite.h"
#include "fixtures/tcp_servers.h"
#include "support/errors.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::DnsResponder;
using test::Peer;
using test::ScriptedReply;
using test::TcpServer;
namespace dns = test::dns;

// The records keep the order given, which the tests rely on when they compare the comma-separated
// result.
dns::Sections Addresses(std::vector<const char*> addresses) {
  dns::Sections s;
  for (const char* a : addresses) s.answer.push_back(dns::ARecord(dns::kQuestionName, a));
  return s;
}

// The answer a server sends when the records do not fit: TC set, no records.
dns::Sections Truncated() {
  // TC is added to the default flags rather than replacing them, so the reply keeps whatever else
  // Sections sets.
  dns::Sections s;
  s.flags |= dns::kFlagTC;
  return s;
}

// Over TCP each DNS message follows its length in two bytes, high byte first. The message must not
// exceed 65535 bytes, the most that prefix can express.
std::string Framed(std::string_view message) {
  return dns::Word16(static_cast<std::uint16_t>(message.size())) + std::string(message);
}

// Reads one framed query from the client: its bytes without the length.
std::string ReadQuery(Peer& peer) {
  // A client that closes early leaves fewer than two bytes; the query is then empty and the length
  // is not indexed.
  const std::string length = peer.Read(2);
  if (length.size() < 2) return {};
  // The unsigned casts keep a length byte of 0x80 or more from turning negative. Bytes 00 22 ask
  // for 34 bytes.
  return peer.Read(static_cast<unsigned char>(length[0]) << 8 |
                   static_cast<unsigned char>(length[1]));
}

// A TCP server that answers one query with these addresses.
test::Session AnsweringOverTcp(std::vector<const char*> addresses) {
  // The addresses are captured by copy because the session runs after this function has returned.
  return [addresses](Peer& peer) {
    const std::string asked = ReadQuery(peer);
    peer.Send(Framed(dns::AnswerTo(asked, Addresses(addresses))));
    // Leaves closing to the client, so that the end of the connection cannot be mistaken for part
    // of the server's answer.
    peer.WaitForClose();
  };
}

std::string SixtyAddresses() {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += (i > 1 ? "," : "") + ("198.51.100." + std::to_string(i));
  return text;
}

// For object mode only, after SimpleResults(false), where the result holds a Collection; text
// would not survive the cast.
std::size_t CountOf(const Value& result) {
  return static_cast<std::size_t>(
      std::dynamic_pointer_cast<Collection>(result.ToObject())->Count());
}

// An always-ready event source that runs an action on its first delivery: an event handler that
// runs while a query waits.
class OnceSource : public automation::EventSource {
 public:
  explicit OnceSource(std::function<void()> action)
      : action_(std::move(action)), fd_(::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK)) {
    automation::EventPump::ThisThread().Add(this);
  }
  ~OnceSource() override {
    automation::EventPump::ThisThread().Remove(this);
    ::close(fd_);
  }
  OnceSource(const OnceSource&) = delete;
  OnceSource& operator=(const OnceSource&) = delete;
  int PollFd() const override { return fd_; }
  short PollEvents() const override { return POLLIN; }
  void OnReady(short) override {
    if (std::exchange(fired_, true)) return;
    action_();
  }

 private:
  std::function<void()> action_;
  int fd_;
  bool fired_ = false;
};

class NSLookupTcpKnotTest : public test::KnotSuite {
 protected:
  static void AimAtKnot(NSLookup& ns) {
    ns.Server(test::KnotServer::kAddress);
    ns.ServerPort(server_->Port());
  }
};

// No EDNS size is set, so the UDP answer is held to 512 bytes. Sixty A records need at least 960,
// so it comes back truncated and the fallback is put to use.
TEST_F(NSLookupTcpKnotTest, SixtyAddressesAreFollowedOverTcpInBothModes) {
  NSLookup ns;
  AimAtKnot(ns);
  ns.TcpFallback(true);
  ASSERT_TRUE(ns.Query("big.types.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), SixtyAddresses());
  EXPECT_FALSE(ns.AnswerTruncated());
  // The header and datagram properties describe the answer that came over TCP, not the truncated
  // one before it.
  EXPECT_EQ(ns.AnswerHeader()->TC(), 0);
  EXPECT_GT(ns.AnswerDatagram()->size(), 512u);

  // The same object asks again, so this also shows that one followed answer does not hinder the
  // next.
  ns.SimpleResults(false);
  ASSERT_TRUE(ns.Query("big.types.corvane.test"));
  EXPECT_EQ(CountOf(ns.Result()), 60u);
  EXPECT_FALSE(ns.AnswerTruncated());
}

TEST_F(NSLookupTcpKnotTest, WithoutTheFallbackTheTruncatedAnswerIsTheAnswer) {
  NSLookup ns;
  AimAtKnot(ns);
  ASSERT_TRUE(ns.Query("big.types.corvane.test"));
  // The truncated answer brings no addresses, so simple mode gives the text it gives for a missing
  // name. Only AnswerTruncated and TC tell the two apart.
  EXPECT_EQ(ns.Result().ToText(), "Non-existent domain");
  EXPECT_TRUE(ns.AnswerTruncated());
  EXPECT_EQ(ns.AnswerHeader()->TC(), 1);
}

TEST_F(NSLookupTcpKnotTest, UseTcpAsksOverTcpFromTheStart) {
  NSLookup ns;
  AimAtKnot(ns);
  // TcpFallback stays unset: UseTcp does not depend on it, as no truncated UDP answer comes first.
  ns.UseTcp(true);
  ASSERT_TRUE(ns.Query("big.types.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), SixtyAddresses());
  EXPECT_FALSE(ns.AnswerTruncated());
}

TEST(NSLookupTcpTest, TheFallbackGoesToTheSameServerAndPortAndChecksTheAnswer) {
  DnsResponder responder([](std::string_view q) {
    return std::vector<ScriptedReply>{{dns::AnswerTo(q, Truncated())}};
  });
  // UDP and TCP ports are separate spaces, so this server can listen on the number the responder
  // already holds. The fallback reaches it only if it keeps both address and port.
  TcpServer tcp(
      [](Peer& peer) {
        const std::string asked = ReadQuery(peer);
        // A forgery with another identifier comes first, and is dropped as over UDP.
        peer.Send(
            Framed(dns::AnswerWithId(dns::IdOf(asked) ^ 1, asked, Addresses({"192.0.2.66"}))));
        peer.Send(Framed(dns::AnswerTo(asked, Addresses({"192.0.2.1", "192.0.2.2"}))));
        peer.WaitForClose();
      },
      DnsResponder::kAddress, responder.Port());
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(responder.Port());
  ns.TcpFallback(true);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1,192.0.2.2");
  EXPECT_FALSE(ns.AnswerTruncated());
  // Waits for the session to end before its recorded requests are read.
  ASSERT_TRUE(tcp.WaitForSessions(1, 5s));
  // The same question went over both transports.
  const std::vector<test::ReceivedQuery> udp = responder.Queries();
  ASSERT_EQ(udp.size(), 1u);
  // Comparing whole messages includes the identifier, so the TCP query is the UDP one with only
  // the length put in front.
  EXPECT_EQ(tcp.Requests().front(), Framed(udp.front().bytes));
}

TEST(NSLookupTcpTest, WhenTcpFailsTheTruncatedAnswerStands) {
  struct Case {
    const char* what;
    test::Session session;  // none: nothing listens, the connection is refused
  };
  const Case cases[] = {
      {"refused", nullptr},
      {"closed at once", [](Peer&) {}},
      {"closed after the query", [](Peer& peer) { ReadQuery(peer); }},
      {"an answer that cannot be decoded",
       [](Peer& peer) {
         const std::string asked = ReadQuery(peer);
         dns::Sections s;
         // 0x8001 is 32769, beyond a signed 16-bit number. Decoding this record fails with an
         // overflow, the error UseTcpTellsEveryFailureAtOnce expects for the same bytes.
         s.answer.push_back(
             dns::Record(dns::kQuestionName, 1, 0x8001, 60, dns::Address("192.0.2.66")));
         peer.Send(Framed(dns::AnswerTo(asked, s)));
         peer.WaitForClose();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dns::Sections truncated = Truncated();
    truncated.answer = Addresses({"192.0.2.7"}).answer;
    DnsResponder responder([&](std::string_view q) {
      return std::vector<ScriptedReply>{{dns::AnswerTo(q, truncated)}};
    });
    // Declared outside the branches so that whichever is created lasts through the query below.
    std::unique_ptr<test::ClosedPort> closed;
    std::unique_ptr<TcpServer> tcp;
    if (c.session) {
      tcp = std::make_unique<TcpServer>(c.session, DnsResponder::kAddress, responder.Port());
    } else {
      closed = std::make_unique<test::ClosedPort>(DnsResponder::kAddress, responder.Port());
    }
    NSLookup ns;
    ns.Server(DnsResponder::kAddress);
    ns.ServerPort(responder.Port());
    ns.TcpFallback(true);
    // Twice the limit checked below, so a failure that was merely waited out would show.
    ns.Timeout(10);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ns.Query("www.corvane.test"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // told, not waited out
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.7");
    EXPECT_TRUE(ns.AnswerTruncated());
    EXPECT_EQ(ns.AnswerHeader()->TC(), 1);
  }
}

TEST(NSLookupTcpTest, TheFallbackHasWhatIsLeftOfTheTimeout) {
  // The truncated answer takes a second; the TCP server never answers. Two seconds in all, not
  // three: the wait over TCP ends where the query's Timeout does.
  DnsResponder responder([](std::string_view q) {
    // The delay uses up one of the two seconds before TCP starts.
    return std::vector<ScriptedReply>{{dns::AnswerTo(q, Truncated()), 1000ms}};
  });
  TcpServer silent(test::sessions::Silent(), DnsResponder::kAddress, responder.Port());
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(responder.Port());
  ns.TcpFallback(true);
  ns.Timeout(2);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  const auto waited = std::chrono::steady_clock::now() - start;
  // One second for UDP and the one remaining for TCP make 2. A fresh Timeout for TCP would make 3
  // and break the upper bound.
  EXPECT_GE(waited, 2s);
  EXPECT_LT(waited, 2900ms);
  EXPECT_TRUE(ns.AnswerTruncated());
  // The connection was accepted, so the second half of the wait was spent on TCP and not on UDP.
  EXPECT_EQ(silent.Accepted(), 1);
}

TEST(NSLookupTcpTest, UseTcpTellsEveryFailureAtOnce) {
  const test::ClosedPort closed;
  NSLookup ns;
  ns.Server(closed.address());
  ns.ServerPort(closed.port());
  ns.UseTcp(true);
  ns.Timeout(10);
  // With UseTcp there is no earlier UDP answer to fall back on, so the failures that the fallback
  // absorbs are raised here.
  test::ExpectError([&] { ns.Query("www.corvane.test"); }, errors::kPortRefused.number,
                    errors::kPortRefused.description);

  // Reads the query and returns without replying; a connection closed before an answer is reported
  // as a reset.
  TcpServer hangs_up([](Peer& peer) { ReadQuery(peer); });
  ns.ServerPort(hangs_up.port());
  test::ExpectError([&] { ns.Query("www.corvane.test"); }, errors::socket::kConnectionReset.number,
                    errors::socket::kConnectionReset.description);
  // No message arrived, so there is no datagram to show.
  EXPECT_FALSE(ns.AnswerDatagram());

  TcpServer garbled([](Peer& peer) {
    const std::string asked = ReadQuery(peer);
    dns::Sections s;
    s.answer.push_back(dns::Record(dns::kQuestionName, 1, 0x8001, 60, dns::Address("192.0.2.66")));
    peer.Send(Framed(dns::AnswerTo(asked, s)));
    peer.WaitForClose();
  });
  ns.ServerPort(garbled.port());
  test::ExpectError([&] { ns.Query("www.corvane.test"); }, errors::kOverflow.number,
                    errors::kOverflow.description);
  // The decoding failure is kept on the object as well as raised, under the same number.
  ASSERT_TRUE(ns.LastDecodeError());
  EXPECT_EQ(ns.LastDecodeError()->number(), errors::kOverflow.number);
}

// The answer to `asked` with one address whose RDLENGTH (40) runs past the end of the message;
// with `forged`, its question's name changed, as one who knows only the identifier sends it.
std::string RecordsPastTheEnd(std::string_view asked, bool forged) {
  std::string answer = dns::AnswerTo(asked, Addresses({"192.0.2.9"}));
  answer.at(answer.size() - 5) = 40;
  if (forged) answer.at(14) = static_cast<char>(answer.at(14) ^ 0x01);
  return answer;
}

TEST(NSLookupTcpTest, AMalformedAnswerOverTcpEndsExtendedModeAtOnce) {
  // The server's own malformed answer, then, after a pause, a good one on the same connection:
  // extended mode ends on the first with its reason; the specified mode drops it and takes the
  // second. One whose question is not the one asked ends nothing in either mode.
  for (const bool forged : {false, true}) {
    SCOPED_TRACE(forged);
    TcpServer tcp([forged](Peer& peer) {
      const std::string asked = ReadQuery(peer);
      peer.Send(Framed(RecordsPastTheEnd(asked, forged)));
      peer.Pause(300ms);
      peer.Send(Framed(dns::AnswerTo(asked, Addresses({"192.0.2.1"}))));
      peer.WaitForClose();
    });
    NSLookup ns;
    ns.Server(tcp.address());
    ns.ServerPort(tcp.port());
    ns.UseTcp(true);
    ns.Timeout(5);
    ASSERT_TRUE(ns.Query("www.corvane.test"));
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
    EXPECT_FALSE(ns.LastDecodeError());

    ns.AllTypes(true);
    if (forged) {
      ASSERT_TRUE(ns.Query("www.corvane.test"));
      EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
      continue;
    }
    test::ExpectError(
        [&] { ns.Query("www.corvane.test"); }, errors::kMalformedAnswer.number,
        "Malformed DNS message: a record's RDLENGTH runs past the end of the message.");
    ASSERT_TRUE(ns.LastDecodeError());
    EXPECT_TRUE(*ns.LastDecodeError() == errors::kMalformedAnswer);
    EXPECT_FALSE(ns.AnswerDatagram());
  }
}

TEST(NSLookupTcpTest, UseTcpInObjectMode) {
  // Without an address and port the server has its own, read back below.
  TcpServer tcp(AnsweringOverTcp({"192.0.2.1", "192.0.2.2", "192.0.2.3"}));
  NSLookup ns;
  ns.Server(tcp.address());
  ns.ServerPort(tcp.port());
  ns.UseTcp(true);
  ns.SimpleResults(false);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(CountOf(ns.Result()), 3u);
  ASSERT_TRUE(tcp.WaitForSessions(1, 5s));
}

TEST(NSLookupTcpTest, AQueryStartedFromAHandlerDuringATcpWaitHasAConnectionOfItsOwn) {
  // The outer query's server answers late, the inner one's at once; each answer goes to its own
  // query, and the outer wait goes on after the inner query is over.
  TcpServer late([](Peer& peer) {
    const std::string asked = ReadQuery(peer);
    std::this_thread::sleep_for(300ms);
    peer.Send(Framed(dns::AnswerTo(asked, Addresses({"192.0.2.1"}))));
    peer.WaitForClose();
  });
  TcpServer prompt(AnsweringOverTcp({"192.0.2.2"}));
  NSLookup ns;
  ns.Server(late.address());
  ns.ServerPort(late.port());
  ns.UseTcp(true);
  std::string inner;
  OnceSource handler([&] {
    ns.ServerPort(prompt.port());
    ASSERT_TRUE(ns.Query("inner.corvane.test"));
    inner = ns.Result().ToText();
  });
  ASSERT_TRUE(ns.Query("outer.corvane.test"));
  EXPECT_EQ(inner, "192.0.2.2");
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
  EXPECT_EQ(late.Accepted(), 1);
  EXPECT_EQ(prompt.Accepted(), 1);
}

TEST(NSLookupTcpTest, AHandlerThatShortensTheTimeoutEndsTheTcpWait) {
  TcpServer silent(test::sessions::Silent());
  NSLookup ns;
  ns.Server(silent.address());
  ns.ServerPort(silent.port());
  ns.UseTcp(true);
  ns.Timeout(30);
  OnceSource handler([&] { ns.Timeout(1); });
  const auto start = std::chrono::steady_clock::now();
  test::ExpectError([&] { ns.Query("www.corvane.test"); }, errors::kTimeoutExpired.number,
                    errors::kTimeoutExpired.description);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 5s);
  EXPECT_FALSE(ns.AnswerDatagram());
}

}  // namespace
}  // namespace corvane
