// A query sent to a UDP port that nobody holds draws an ICMP port unreachable. The query's
// socket notes it for a caller that wants to stop waiting at once; reading goes on past it, so a
// resolver that does not ask keeps waiting as it always has (NSLookupTest covers that one:
// AnUnreachableServerMeansATimeoutAndHidesNoLaterAnswer).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/resolver/internal/query_sockets.h"
#include "corvane/transport/internal/address.h"
#include "support/sockets.h"

namespace corvane::resolver {
namespace {

using test::RawSocket;

constexpr int kBindAttempts = 64;

void Send(QuerySockets::Socket& socket, std::string_view datagram) {
  const std::string_view datagrams[] = {datagram};
  EXPECT_EQ(socket.io.Send(datagrams).sent, 1u);
}

// A loopback port that nobody holds, and its address as a query finds it.
struct GonePort {
  int port = 0;
  sockaddr_storage address{};
  socklen_t length = 0;

  GonePort() {
    {
      RawSocket gone(AF_INET, SOCK_DGRAM);
      port = gone.BindV4("127.0.0.1");
    }
    EXPECT_EQ(transport::ParseHost("127.0.0.1", port, SOCK_DGRAM, address, length),
              transport::HostForm::kAddress);
  }
};

TEST(RefusedPortTest, TheQuerySocketTellsOfTheRefusalAndReadsOnPastIt) {
  const GonePort gone;
  QuerySockets sockets(kBindAttempts);
  auto socket = sockets.Take(gone.address, gone.length);
  std::vector<std::string> heard;
  socket->on_datagram = [&](std::string_view datagram) {
    heard.emplace_back(datagram);
    return true;
  };
  EXPECT_FALSE(socket->refused);
  Send(*socket, "query");
  ASSERT_TRUE(test::PumpUntil([&] { return socket->refused; }));
  EXPECT_TRUE(heard.empty());  // a refusal is no datagram

  // Somebody takes the port and answers: the datagram behind the notice still arrives.
  RawSocket late(AF_INET, SOCK_DGRAM);
  ASSERT_EQ(late.BindV4("127.0.0.1", gone.port), gone.port);
  late.SendTo("answer", "127.0.0.1", socket->io.LocalPort());
  ASSERT_TRUE(test::PumpUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<std::string>{"answer"});
  EXPECT_TRUE(socket->refused);
}

TEST(RefusedPortTest, ARefusalIsForTheQueryThatDrewIt) {
  const GonePort gone;
  QuerySockets sockets(kBindAttempts);
  auto first = sockets.Take(gone.address, gone.length);
  Send(*first, "query");
  ASSERT_TRUE(test::PumpUntil([&] { return first->refused; }));
  sockets.PrepareNext(gone.address, gone.length);
  sockets.Give(std::move(first));

  // The next query's socket starts without a refusal, and learns of its own.
  auto second = sockets.Take(gone.address, gone.length);
  EXPECT_FALSE(second->refused);
  Send(*second, "query");
  ASSERT_TRUE(test::PumpUntil([&] { return second->refused; }));

  // A notice still queued when the socket is emptied for a new query goes with the queue.
  second->refused = false;
  Send(*second, "query");
  ASSERT_TRUE(test::WaitReadable(second->io.PollFd()));
  second->io.Discard();
  for (int i = 0; i < 5; ++i) PumpEvents();
  EXPECT_FALSE(second->refused);
}

TEST(RefusedPortTest, AnAnsweringServerRefusesNothing) {
  RawSocket server(AF_INET, SOCK_DGRAM);
  const int port = server.BindV4("127.0.0.1");
  sockaddr_storage address{};
  socklen_t length = 0;
  ASSERT_EQ(transport::ParseHost("127.0.0.1", port, SOCK_DGRAM, address, length),
            transport::HostForm::kAddress);
  QuerySockets sockets(kBindAttempts);
  auto socket = sockets.Take(address, length);
  bool answered = false;
  socket->on_datagram = [&](std::string_view) { return !(answered = true); };
  Send(*socket, "query");
  ASSERT_TRUE(test::WaitReadable(server.fd()));
  EXPECT_EQ(server.Receive(), "query");
  server.SendTo("answer", "127.0.0.1", socket->io.LocalPort());
  ASSERT_TRUE(test::PumpUntil([&] { return answered; }));
  EXPECT_FALSE(socket->refused);
}

}  // namespace
}  // namespace corvane::resolver
