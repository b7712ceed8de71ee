// The batched UDP socket of many queries to one server: a random port, connected to the server,
// batches both ways, and what it tells of refusals and failed sends.
#include "corvane/transport/internal/batch_udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/automation/internal/random_block.h"
#include "corvane/transport/internal/address.h"
#include "support/sockets.h"

namespace corvane::transport {
namespace {

using test::RawSocket;

constexpr int kBindAttempts = 32;

struct Heard final : BatchUdpSink {
  std::vector<std::string> datagrams;
  int refusals = 0;
  void OnDatagram(BatchUdpSocket&, std::string_view datagram) override {
    datagrams.emplace_back(datagram);
  }
  void OnRefused(BatchUdpSocket&) override { ++refusals; }
};

struct Server {
  sockaddr_storage address{};
  socklen_t length = 0;
  explicit Server(int port, const char* host = "127.0.0.1") {
    EXPECT_EQ(ParseHost(host, port, SOCK_DGRAM, address, length), HostForm::kAddress);
  }
};

// A loopback port that nobody holds: a datagram sent there draws a port unreachable.
int GonePort() {
  RawSocket gone(AF_INET, SOCK_DGRAM);
  return gone.BindV4("127.0.0.1");
}

TEST(BatchUdpSocketTest, EachOpenDrawsAPortAndTakesTheServersFamily) {
  RawSocket server4(AF_INET, SOCK_DGRAM);
  const Server to4(server4.BindV4("127.0.0.1"));
  Heard heard;
  BatchReceiveBuffers buffers;
  automation::RandomBlock random;
  BatchUdpSocket socket(heard, buffers);
  std::set<std::uint16_t> ports;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(socket.Open(to4.address, to4.length, random, kBindAttempts), 0);
    EXPECT_GE(socket.LocalPort(), 1024);
    ports.insert(socket.LocalPort());
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(socket.PollFd(), reinterpret_cast<sockaddr*>(&local), &length), 0);
    EXPECT_EQ(local.ss_family, AF_INET);  // no IPv6 socket with mapped addresses
    EXPECT_EQ(AddressPort(local), socket.LocalPort());
  }
  EXPECT_GE(ports.size(), 18U);  // drawn afresh each time; a repeat is rare
  RawSocket server6(AF_INET6, SOCK_DGRAM);
  const int port6 = server6.BindV6Loopback();
  if (port6 < 0) GTEST_SKIP() << "no IPv6 loopback here";
  const Server to6(port6, "::1");
  ASSERT_EQ(socket.Open(to6.address, to6.length, random, kBindAttempts), 0);
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  ASSERT_EQ(::getsockname(socket.PollFd(), reinterpret_cast<sockaddr*>(&local), &length), 0);
  EXPECT_EQ(local.ss_family, AF_INET6);
}

TEST(BatchUdpSocketTest, ABatchGoesOutAndOnlyTheServersDatagramsComeIn) {
  RawSocket server(AF_INET, SOCK_DGRAM);
  const int port = server.BindV4("127.0.0.1");
  const Server to(port);
  Heard heard;
  BatchReceiveBuffers buffers;
  automation::RandomBlock random;
  BatchUdpSocket socket(heard, buffers);
  ASSERT_EQ(socket.Open(to.address, to.length, random, kBindAttempts), 0);
  const std::vector<std::string_view> batch = {"one", "two", "three"};
  const BatchUdpSocket::SendOutcome outcome = socket.Send(batch);
  EXPECT_EQ(outcome.sent, 3U);
  EXPECT_EQ(outcome.error, 0);
  for (const std::string_view expected : batch) {
    ASSERT_TRUE(test::WaitReadable(server.fd()));
    EXPECT_EQ(server.Receive(), expected);
  }
  // Another port of the same address is not the server: the kernel drops it.
  RawSocket stranger(AF_INET, SOCK_DGRAM);
  stranger.BindV4("127.0.0.1");
  stranger.SendTo("forged", "127.0.0.1", socket.LocalPort());
  server.SendTo("answer", "127.0.0.1", socket.LocalPort());
  ASSERT_TRUE(test::PumpUntil([&] { return !heard.datagrams.empty(); }));
  EXPECT_EQ(heard.datagrams, std::vector<std::string>{"answer"});
  socket.Close();
  EXPECT_FALSE(socket.IsOpen());
}

TEST(BatchUdpSocketTest, ARefusalIsToldAndTheDatagramsBehindItStillCome) {
  const int gone = GonePort();
  const Server to(gone);
  Heard heard;
  BatchReceiveBuffers buffers;
  automation::RandomBlock random;
  BatchUdpSocket socket(heard, buffers);
  ASSERT_EQ(socket.Open(to.address, to.length, random, kBindAttempts), 0);
  ASSERT_EQ(socket.Send(std::vector<std::string_view>{"query"}).sent, 1U);
  ASSERT_TRUE(test::PumpUntil([&] { return heard.refusals > 0; }));
  EXPECT_TRUE(heard.datagrams.empty());

  // Somebody takes the port and answers: the socket still reads.
  RawSocket late(AF_INET, SOCK_DGRAM);
  ASSERT_EQ(late.BindV4("127.0.0.1", gone), gone);
  late.SendTo("answer", "127.0.0.1", socket.LocalPort());
  ASSERT_TRUE(test::PumpUntil([&] { return !heard.datagrams.empty(); }));
  EXPECT_EQ(heard.datagrams, std::vector<std::string>{"answer"});
}

TEST(BatchUdpSocketTest, ARefusalNotYetReadStopsTheNextSendInstead) {
  // The system reports an earlier datagram's refusal at the next send, which sends nothing: the
  // caller learns that none of the batch went out, and why.
  const Server to(GonePort());
  Heard heard;
  BatchReceiveBuffers buffers;
  automation::RandomBlock random;
  BatchUdpSocket socket(heard, buffers);
  ASSERT_EQ(socket.Open(to.address, to.length, random, kBindAttempts), 0);
  ASSERT_EQ(socket.Send(std::vector<std::string_view>{"query"}).sent, 1U);
  ASSERT_TRUE(test::WaitReadable(socket.PollFd()));  // the notice, unread
  const BatchUdpSocket::SendOutcome outcome =
      socket.Send(std::vector<std::string_view>{"next", "and another"});
  EXPECT_EQ(outcome.sent, 0U);
  EXPECT_EQ(outcome.error, ECONNREFUSED);
  // Told once: the next send goes out (and draws its own refusal).
  EXPECT_EQ(socket.Send(std::vector<std::string_view>{"again"}).sent, 1U);
}

// A sink that ends each round of reads at its first datagram.
struct OneAtATime final : BatchUdpSink {
  BatchUdpSocket* socket = nullptr;
  std::vector<std::string> datagrams;
  void OnDatagram(BatchUdpSocket& from, std::string_view datagram) override {
    datagrams.emplace_back(datagram);
    from.EndReadingRound();
  }
  void OnRefused(BatchUdpSocket&) override {}
};

TEST(BatchUdpSocketTest, BoundFirstThenConnectedHearsOnlyTheServerAndDropsWhatCameBefore) {
  RawSocket server(AF_INET, SOCK_DGRAM);
  const int server_port = server.BindV4("127.0.0.1");
  const Server to(server_port);
  RawSocket stranger(AF_INET, SOCK_DGRAM);
  OneAtATime heard;
  BatchReceiveBuffers buffers(1);
  automation::RandomBlock random;
  BatchUdpSocket socket(heard, buffers);
  ASSERT_EQ(socket.Bind(AF_INET, random, kBindAttempts), 0);
  EXPECT_EQ(socket.Family(), AF_INET);
  EXPECT_FALSE(socket.IsConnected());
  // Unconnected, it hears anybody; even the server's datagram from before the query stays
  // queued past the connect.
  server.SendTo("before", "127.0.0.1", socket.LocalPort());
  ASSERT_TRUE(test::WaitReadable(socket.PollFd()));
  ASSERT_EQ(socket.Connect(to.address, to.length), 0);
  EXPECT_TRUE(socket.ConnectedTo(to.address));
  // What came before the query is for nobody.
  socket.Discard();
  for (int i = 0; i < 3; ++i)
    server.SendTo("answer " + std::to_string(i), "127.0.0.1", socket.LocalPort());
  stranger.SendTo("stranger", "127.0.0.1", socket.LocalPort());
  // A sink that has what it waited for ends the round: one datagram per readiness, the rest
  // still queued for the next.
  ASSERT_TRUE(test::PumpUntil([&] { return !heard.datagrams.empty(); }));
  EXPECT_EQ(heard.datagrams, std::vector<std::string>{"answer 0"});
  ASSERT_TRUE(test::PumpUntil([&] { return heard.datagrams.size() == 3; }));
  EXPECT_EQ(heard.datagrams.back(), "answer 2");
  PumpEvents();
  EXPECT_EQ(heard.datagrams.size(), 3U);  // the stranger's never came through
}

}  // namespace
}  // namespace corvane::transport
