// One query over TCP against loopback servers that misbehave in every way an exchange must
// survive, and against Knot for an answer no datagram without EDNS holds.
#include "corvane/resolver/internal/tcp_query.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/value.h"
#include "corvane/resolver/internal/query_message.h"
#include "corvane/resolver/internal/response_decoder.h"
#include "corvane/resolver/internal/tcp_framing.h"
#include "corvane/transport/internal/address.h"
#include "fixtures/dns_responder.h"
#include "fixtures/knot_suite.h"
#include "fixtures/tcp_servers.h"
#include "support/sockets.h"

namespace corvane::resolver {
namespace {

using namespace std::chrono_literals;
using test::Peer;
using test::Session;
using test::TcpServer;
namespace dns = test::dns;

// A fixed identifier makes each query for the same name byte for byte the same, so a test can
// build the expected answer itself and compare whole messages.
constexpr std::uint16_t kId = 0x5A5A;
constexpr std::uint16_t kTypeA = 1;

std::string Query(const char* name = "www.corvane.test") {
  return QueryMessage(kId, name, false, kTypeA, 1).Wire();
}

// Fills the answer section alone and leaves flags and response code at their defaults; a test that
// needs others changes the returned copy.
dns::Sections Addresses(std::vector<const char*> addresses) {
  dns::Sections s;
  for (const char* a : addresses) s.answer.push_back(dns::ARecord(dns::kQuestionName, a));
  return s;
}

// Reads one framed query from the client: its bytes without the length.
std::string ReadQuery(Peer& peer) {
  // The length is big-endian: bytes 0x00 0x22 announce 34 bytes. Fewer than two bytes means the
  // client has gone, and the empty result says so. The casts to unsigned char keep a byte of 0x80
  // or more from turning negative before the shift.
  const std::string length = peer.Read(2);
  if (length.size() < 2) return {};
  return peer.Read(static_cast<unsigned char>(length[0]) << 8 |
                   static_cast<unsigned char>(length[1]));
}

struct Server {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// The host must be a literal address. Another form fails the test through EXPECT_EQ but does not
// stop it, so the Server is returned either way.
Server At(const std::string& host, std::uint16_t port) {
  Server s;
  EXPECT_EQ(transport::ParseHost(host, port, SOCK_STREAM, s.address, s.length),
            transport::HostForm::kAddress);
  return s;
}

// The stopwatch starts here, so connecting counts against the limit along with sending and
// waiting. The limit is passed as a function because the exchange asks for it again as it goes;
// here the reply stays the same.
TcpExchangeResult Exchange(const Server& server, const std::string& query,
                           std::int32_t seconds = 5) {
  const automation::Stopwatch since;
  return ExchangeOverTcp(server.address, server.length, query, true, since,
                         [seconds] { return seconds; });
}

TcpExchangeResult Exchange(const TcpServer& server, const std::string& query,
                           std::int32_t seconds = 5) {
  return Exchange(At(server.address(), server.port()), query, seconds);
}

TEST(TcpExchangeTest, ForgedMessagesAreDroppedAndTheAnswerTaken) {
  const std::string query = Query();
  TcpServer server([](Peer& peer) {
    const std::string asked = ReadQuery(peer);
    const dns::Sections right = Addresses({"192.0.2.1"});
    // Another identifier, another question, and no QR bit, each in its own frame, then the
    // answer split across two writes.
    std::string forged = FramedMessage(dns::AnswerWithId(dns::IdOf(asked) ^ 1, asked, right));
    forged += FramedMessage(dns::AnswerTo(Query("evil.corvane.test"), right));
    dns::Sections not_an_answer = right;
    // Clearing all flags removes QR, so this message has the right identifier and question but is
    // marked as a query.
    not_an_answer.flags = 0;
    forged += FramedMessage(dns::AnswerTo(asked, not_an_answer));
    // Three frames in one write: the client has to find each frame's end by its length and keep
    // the bytes that follow.
    peer.Send(forged);
    peer.SendInPieces(FramedMessage(dns::AnswerTo(asked, right)), 7, 20ms);
    // Returning from the session closes the connection, so it stays here until the client has what
    // it needs.
    peer.WaitForClose();
  });
  const TcpExchangeResult result = Exchange(server, query);
  ASSERT_EQ(result.outcome, TcpOutcome::kAnswer);
  // The answer comes back without its two length bytes.
  EXPECT_EQ(result.answer, dns::AnswerTo(query, Addresses({"192.0.2.1"})));
  // The server's record of requests is read only after a session has been seen, with up to five
  // seconds allowed for it.
  ASSERT_TRUE(server.WaitForSessions(1, 5s));
  EXPECT_EQ(server.Requests().front(), FramedMessage(query));
}

TEST(TcpExchangeTest, TheLongestMessagesPassThrough) {
  // A forgery and the answer, each 65,535 bytes long (the answer's record followed by padding,
  // which decoding steps over), in one write.
  const std::string query = Query();
  // The length field has two bytes, so 65,535 is the most it can announce; the padding brings a
  // short message up to exactly that.
  const auto longest = [](std::string message) {
    message.resize(kLongestFramedMessage, '\0');
    return message;
  };
  const std::string answer = longest(dns::AnswerTo(query, Addresses({"192.0.2.1"})));
  // The session uses longest by reference, so longest must be declared before the server in order
  // to outlive it.
  TcpServer server([&](Peer& peer) {
    const std::string asked = ReadQuery(peer);
    // The forgery carries another address, so taking it by mistake would show in the comparison of
    // answers.
    const std::string forged =
        longest(dns::AnswerWithId(dns::IdOf(asked) ^ 1, asked, Addresses({"192.0.2.66"})));
    // Each frame is 65,537 bytes with its length, 131,074 together, so the client must take in a
    // full-size frame, drop it and still read a second one whole.
    peer.Send(FramedMessage(forged) +
              FramedMessage(longest(dns::AnswerTo(asked, Addresses({"192.0.2.1"})))));
    peer.WaitForClose();
  });
  const TcpExchangeResult result = Exchange(server, query);
  ASSERT_EQ(result.outcome, TcpOutcome::kAnswer);
  EXPECT_EQ(result.answer, answer);
}

TEST(TcpExchangeTest, OverIPv6) {
  const std::string query = Query();
  std::unique_ptr<TcpServer> server;
  // The server throws when it cannot be set up on ::1, and the test is then skipped, not failed.
  // The pointer is declared outside so that the server lives past the try block.
  try {
    server = std::make_unique<TcpServer>(
        [](Peer& peer) {
          const std::string asked = ReadQuery(peer);
          peer.Send(FramedMessage(dns::AnswerTo(asked, Addresses({"192.0.2.6"}))));
          peer.WaitForClose();
        },
        "::1");
  } catch (const std::system_error&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  const TcpExchangeResult result = Exchange(*server, query);
  ASSERT_EQ(result.outcome, TcpOutcome::kAnswer);
  EXPECT_EQ(result.answer, dns::AnswerTo(query, Addresses({"192.0.2.6"})));
}

TEST(TcpExchangeTest, AnEdnsQueryIsCheckedByItsQuestion) {
  QueryMessage message(kId, "www.corvane.test", false, kTypeA, 1);
  message.Edns({1232, true});
  const std::string query = message.Wire();
  TcpServer server([](Peer& peer) {
    const std::string asked = ReadQuery(peer);
    // The reply is built from the header and question alone, without the query's additional
    // record. Comparing everything after the header with the query would therefore refuse a good
    // answer.
    peer.Send(FramedMessage(dns::AnswerTo(HeaderAndQuestion(asked), Addresses({"192.0.2.9"}))));
    peer.WaitForClose();
  });
  const TcpExchangeResult result = Exchange(server, query);
  ASSERT_EQ(result.outcome, TcpOutcome::kAnswer);
  ASSERT_TRUE(server.WaitForSessions(1, 5s));
  // The additional record is left out of the comparison only; the query still goes to the server
  // whole.
  EXPECT_EQ(server.Requests().front(), FramedMessage(query));
}

TEST(TcpExchangeTest, EveryFailureIsToldBeforeTheDeadline) {
  const std::string query = Query();
  struct Case {
    const char* name;
    Session session;
    TcpOutcome outcome;
  };
  // What counts is where the stream stops. An end between frames is kClosed, even when dropped
  // forgeries came first. An end inside a frame is kBadFrame: 20 bytes are the length and 18 bytes
  // of message, and a single byte is half a length. A length of 0 is also kBadFrame, and is told
  // while the connection is still open.
  const Case cases[] = {
      {"closed at once", [](Peer&) {}, TcpOutcome::kClosed},
      {"closed after the query", [](Peer& peer) { ReadQuery(peer); }, TcpOutcome::kClosed},
      {"only forgeries, then closed",
       [](Peer& peer) {
         const std::string asked = ReadQuery(peer);
         peer.Send(FramedMessage(dns::AnswerWithId(dns::IdOf(asked) ^ 1, asked, {})));
       },
       TcpOutcome::kClosed},
      {"a length of 0",
       [](Peer& peer) {
         ReadQuery(peer);
         peer.Send(std::string(2, '\0'));
         peer.WaitForClose();
       },
       TcpOutcome::kBadFrame},
      {"cut inside the answer",
       [](Peer& peer) {
         const std::string asked = ReadQuery(peer);
         peer.Send(FramedMessage(dns::AnswerTo(asked, Addresses({"192.0.2.1"}))).substr(0, 20));
       },
       TcpOutcome::kBadFrame},
      {"cut inside the length",
       [](Peer& peer) {
         ReadQuery(peer);
         peer.Send(std::string(1, '\0'));
       },
       TcpOutcome::kBadFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpServer server(c.session);
    // Five seconds are allowed, and any outcome but kTimeout shows that the failure was reported
    // without waiting them out.
    const TcpExchangeResult result = Exchange(server, query, 5);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.answer, "");
  }
}

TEST(TcpExchangeTest, ARefusedConnectionIsToldAsSuch) {
  const test::ClosedPort closed;
  const TcpExchangeResult result = Exchange(At(closed.address(), closed.port()), Query());
  EXPECT_EQ(result.outcome, TcpOutcome::kRefused);
  // The errno value is passed on beside the outcome, so a caller can tell the cause.
  EXPECT_EQ(result.system_error, ECONNREFUSED);
}

TEST(TcpExchangeTest, ASilentServerEndsAtTheDeadline) {
  TcpServer server(test::sessions::Silent());
  const auto start = std::chrono::steady_clock::now();
  const TcpExchangeResult result = Exchange(server, Query(), 1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.outcome, TcpOutcome::kTimeout);
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 2s);  // the wait never runs on far past its end
}

// A connection attempt to a listener whose queue of connections is full, and that never accepts:
// the kernel drops the attempt's SYN, and the attempt stays under way.
int StartStuckConnect(int port) {
  // Being non-blocking, connect returns at once with the attempt still under way, and its result
  // is not looked at. The caller owns the descriptor and must close it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return fd;
}

TEST(TcpExchangeTest, AConnectionThatNeverComesUpEndsAtTheDeadline) {
  test::Listener listener(0);
  // A backlog of 0 holds one connection; the rest wait in vain.
  std::vector<int> fds;
  // Three attempts are made to fill the queue, and a fourth then tests whether it is full.
  for (int i = 0; i < 3; ++i) fds.push_back(StartStuckConnect(listener.port));
  const int probe = StartStuckConnect(listener.port);
  pollfd p{probe, POLLOUT, 0};
  // A socket becomes writable when its connection is up, and poll also wakes on an error. A result
  // of 0 after 200 ms means neither happened, so a further attempt will hang as the test needs.
  const bool stuck = ::poll(&p, 1, 200) == 0;
  ::close(probe);
  if (!stuck) {
    // These are plain descriptors that nothing closes by itself, so the skip has to close them as
    // the normal path does.
    for (int fd : fds) ::close(fd);
    GTEST_SKIP() << "this kernel completes connections past a full queue";
  }

  const auto start = std::chrono::steady_clock::now();
  const TcpExchangeResult result =
      Exchange(At("127.0.0.1", static_cast<std::uint16_t>(listener.port)), Query(), 1);
  const auto waited = std::chrono::steady_clock::now() - start;
  for (int fd : fds) ::close(fd);
  EXPECT_EQ(result.outcome, TcpOutcome::kTimeout);
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 2s);
}

TEST(TcpExchangeTest, TheDeadlineIsReadOnEveryPass) {
  // A limit that has passed already ends the wait before the connection is even up.
  TcpServer server(test::sessions::Silent());
  // The third call returns 0, a limit that any elapsed time has reached.
  const automation::Stopwatch since;
  int asked = 0;
  const Server to = At(server.address(), server.port());
  const TcpExchangeResult result =
      ExchangeOverTcp(to.address, to.length, Query(), true, since, [&asked] {
        ++asked;
        return asked < 3 ? 5 : 0;
      });
  EXPECT_EQ(result.outcome, TcpOutcome::kTimeout);
  // The outcome alone would not prove the point, since a silent server also ends in kTimeout with
  // a limit read once. The count shows that the limit was asked for again.
  EXPECT_GE(asked, 3);
}

class TcpExchangeKnotTest : public test::KnotSuite {};

TEST_F(TcpExchangeKnotTest, SixtyAddressesComeWholeOverTcp) {
  const std::string query = Query("big.types.corvane.test");
  // Over UDP, without EDNS, the same question comes back truncated and empty.
  const std::optional<std::string> datagram = server_->Exchange(query, 2s);
  ASSERT_TRUE(datagram.has_value());
  // Byte 2 is read next, so the reply must hold at least the 12 bytes of a header.
  ASSERT_GE(datagram->size(), 12u);
  // Byte 2 is the first flags byte, and its 0x02 bit is TC, set when the answer did not fit.
  EXPECT_NE((*datagram)[2] & 0x02, 0) << "TC";

  const TcpExchangeResult result = Exchange(At(test::KnotServer::kAddress, server_->Port()), query);
  ASSERT_EQ(result.outcome, TcpOutcome::kAnswer);
  // Without EDNS a datagram carries at most 512 bytes. Sixty A records need at least 16 bytes
  // each, even with compressed names, so 960 in all.
  EXPECT_GT(result.answer.size(), 512u);
  EXPECT_EQ((result.answer[2] & 0x02), 0) << "TC";
  const Value addresses = DecodeResponse(std::make_shared<const std::string>(result.answer), true);
  std::string expected;
  for (int i = 1; i <= 60; ++i) {
    if (i > 1) expected += ',';
    expected += "198.51.100." + std::to_string(i);
  }
  EXPECT_EQ(addresses.ToText(), expected);
}

}  // namespace
}  // namespace corvane::resolver
