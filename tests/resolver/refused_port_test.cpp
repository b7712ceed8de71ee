// A query sent to a UDP port that nobody holds draws an ICMP port unreachable. The query's
// socket notes it for a caller that wants to stop waiting at once; reading goes on past it, so a
// resolver that does not ask keeps waiting as it always has (NSLookupTest covers that one:
// AnUnreachableServerMeansATimeoutAndHidesNoLaterAnswer).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/resolver/internal/query_sockets.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/udp_endpoint.h"
#include "support/sockets.h"

namespace corvane::resolver {
namespace {

using test::RawSocket;

constexpr int kBindAttempts = 64;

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
  socket->OnDataArrival([&](std::int32_t) { heard.push_back(socket->GetData()); });
  EXPECT_FALSE(socket->PeerRefused());
  socket->Send("query");
  ASSERT_TRUE(test::PumpUntil([&] { return socket->PeerRefused(); }));
  EXPECT_TRUE(heard.empty());  // a refusal is no datagram

  // Somebody takes the port and answers: the datagram behind the notice still arrives.
  RawSocket late(AF_INET, SOCK_DGRAM);
  ASSERT_EQ(late.BindV4("127.0.0.1", gone.port), gone.port);
  late.SendTo("answer", "127.0.0.1", socket->LocalPort());
  ASSERT_TRUE(test::PumpUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<std::string>{"answer"});
  EXPECT_TRUE(socket->PeerRefused());
}

TEST(RefusedPortTest, ARefusalIsForTheQueryThatDrewIt) {
  const GonePort gone;
  QuerySockets sockets(kBindAttempts);
  auto first = sockets.Take(gone.address, gone.length);
  first->Send("query");
  ASSERT_TRUE(test::PumpUntil([&] { return first->PeerRefused(); }));
  sockets.PrepareNext(*first);
  sockets.Give(std::move(first));

  // The next query's socket starts without a refusal, and learns of its own.
  auto second = sockets.Take(gone.address, gone.length);
  EXPECT_FALSE(second->PeerRefused());
  second->Send("query");
  ASSERT_TRUE(test::PumpUntil([&] { return second->PeerRefused(); }));

  // A notice still queued when the socket is emptied for a new query goes with the queue.
  second->Send("query");
  ASSERT_TRUE(test::WaitReadable(second->PollFd()));
  second->DiscardQueued();
  EXPECT_FALSE(second->PeerRefused());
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
  socket->OnDataArrival([&](std::int32_t) { answered = true; });
  socket->Send("query");
  ASSERT_TRUE(test::WaitReadable(server.fd()));
  EXPECT_EQ(server.Receive(), "query");
  server.SendTo("answer", "127.0.0.1", socket->LocalPort());
  ASSERT_TRUE(test::PumpUntil([&] { return answered; }));
  EXPECT_FALSE(socket->PeerRefused());
}

}  // namespace
}  // namespace corvane::resolver
