#include "corvane/resolver/internal/query_sockets.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"
#include "support/errors.h"
#include "support/sockets.h"

namespace corvane::resolver {
namespace {

using test::RawSocket;

constexpr int kBindAttempts = 64;

// A loopback "server": a socket the test reads and writes itself, and its address as a query
// finds it.
struct Server {
  RawSocket socket{AF_INET, SOCK_DGRAM};
  std::uint16_t port = static_cast<std::uint16_t>(socket.BindV4("127.0.0.1"));
  sockaddr_storage address{};
  socklen_t length = 0;

  Server() {
    EXPECT_EQ(transport::ParseHost("127.0.0.1", port, SOCK_DGRAM, address, length),
              transport::HostForm::kAddress);
  }
};

// Takes the socket of a query to the server and sends the query from it, as NSLookup does.
std::unique_ptr<QuerySockets::Socket> SendQuery(QuerySockets& sockets, const Server& server) {
  auto socket = sockets.Take(server.address, server.length);
  const std::string_view datagrams[] = {"query"};
  EXPECT_EQ(socket->io.Send(datagrams).sent, 1u);
  return socket;
}

// The family of the socket's descriptor, as the system tells it.
int FamilyOf(const QuerySockets::Socket& socket) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  EXPECT_EQ(::getsockname(socket.io.PollFd(), reinterpret_cast<sockaddr*>(&local), &length), 0);
  return local.ss_family;
}

TEST(QuerySocketsTest, EveryQueryTakesAFreshPortConnectedToTheServer) {
  Server server;
  QuerySockets sockets(kBindAttempts);
  const std::int32_t created = sockets.PreparedPort();
  EXPECT_GE(created, 1024);

  // The first query draws a port of its own, on a socket of the server's family, and prepares
  // none after it.
  auto first = SendQuery(sockets, server);
  EXPECT_TRUE(first->io.IsConnected());
  EXPECT_NE(first->io.LocalPort(), created);
  EXPECT_EQ(FamilyOf(*first), AF_INET);
  ASSERT_TRUE(test::WaitReadable(server.socket.fd()));
  EXPECT_EQ(server.socket.Receive(), "query");
  sockets.PrepareNext(server.address, server.length);
  EXPECT_EQ(sockets.PreparedPort(), 0);
  const std::int32_t first_port = first->io.LocalPort();
  sockets.Give(std::move(first));

  // From the second query on, the next socket is bound while the last one still holds its
  // port, so its port differs.
  auto second = SendQuery(sockets, server);
  EXPECT_TRUE(second->io.IsConnected());
  EXPECT_NE(second->io.LocalPort(), first_port);
  sockets.PrepareNext(server.address, server.length);
  const std::int32_t prepared = sockets.PreparedPort();
  EXPECT_GE(prepared, 1024);
  EXPECT_NE(prepared, second->io.LocalPort());
  sockets.Give(std::move(second));

  auto third = SendQuery(sockets, server);
  EXPECT_EQ(third->io.LocalPort(), prepared);
  EXPECT_TRUE(third->io.IsConnected());
  EXPECT_EQ(sockets.PreparedPort(), 0);  // taken, not yet replaced
}

TEST(QuerySocketsTest, AnIpv6ServerGetsAnIpv6Socket) {
  test::RawSocket server6(AF_INET6, SOCK_DGRAM);
  const int port6 = server6.BindV6Loopback();
  if (port6 <= 0) GTEST_SKIP() << "no IPv6 loopback";
  sockaddr_storage address6{};
  socklen_t length6 = 0;
  ASSERT_EQ(
      transport::ParseHost("::1", static_cast<std::uint16_t>(port6), SOCK_DGRAM, address6, length6),
      transport::HostForm::kAddress);
  // An IPv6 server gets an IPv6 socket, not an IPv4 one or a mapped address.
  QuerySockets sockets(kBindAttempts);
  auto first = sockets.Take(address6, length6);
  EXPECT_EQ(FamilyOf(*first), AF_INET6);
  EXPECT_NE(first->io.LocalPort(), sockets.PreparedPort());
  const std::string_view datagrams[] = {"query6"};
  EXPECT_EQ(first->io.Send(datagrams).sent, 1u);
  ASSERT_TRUE(test::WaitReadable(server6.fd()));
  EXPECT_EQ(server6.Receive(), "query6");
}

TEST(QuerySocketsTest, NothingThatReachedAPreparedSocketWhileIdleReachesItsQuery) {
  Server server;
  RawSocket stranger(AF_INET, SOCK_DGRAM);
  QuerySockets sockets(kBindAttempts);
  // The first query prepares nothing; the second prepares the third's socket.
  for (int i = 0; i < 2; ++i) {
    auto sent = SendQuery(sockets, server);
    sockets.PrepareNext(server.address, server.length);
    sockets.Give(std::move(sent));
  }

  // The prepared socket is connected to the server, so only datagrams in the server's name
  // reach it: the server's strays, or forgeries sent as the server. 25,000 fill its queue.
  const int port = sockets.PreparedPort();
  for (int i = 0; i < 25000; ++i) server.socket.SendTo("stale", "127.0.0.1", port);
  stranger.SendTo("from a stranger", "127.0.0.1", port);

  auto second = SendQuery(sockets, server);
  ASSERT_EQ(second->io.LocalPort(), port);
  std::vector<std::string> heard;
  second->on_datagram = [&](std::string_view datagram) {
    heard.emplace_back(datagram);
    return true;
  };
  for (int i = 0; i < 5; ++i) PumpEvents();
  EXPECT_TRUE(heard.empty()) << heard.size() << " stale datagrams reached the query";

  server.socket.SendTo("answer", "127.0.0.1", port);
  ASSERT_TRUE(test::PumpUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<std::string>{"answer"});
}

// Lowers this process's limit of open descriptors so that no new one can be opened, and puts
// the limit back when it goes.
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    // The undefined-behaviour sanitizer checks the type of an object the first time it meets it
    // with the help of a pipe, which it could not open with no descriptor left: the objects that
    // the sockets make and drop on a failure (an endpoint, an error) meet it once now.
    {
      transport::BatchReceiveBuffers buffers(1);
      QuerySockets::Socket unused(buffers);
    }
    EXPECT_EQ(test::ErrorOf([] { errors::Raise(errors::socket::kTooManyOpenSockets); }),
              errors::socket::kTooManyOpenSockets.number);
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // The lowest free descriptor: every one below it is open.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ::setrlimit(RLIMIT_NOFILE, &tight);
  }
  ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeDescriptor(const NoFreeDescriptor&) = delete;
  NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

 private:
  rlimit saved_{};
};

TEST(QuerySocketsTest, AFailureToPrepareIsRaisedByTheQueryThatNeedsTheSocket) {
  Server server;
  QuerySockets sockets(kBindAttempts);
  // The first query prepares nothing; the queries are held, as queries that still wait.
  auto zeroth = SendQuery(sockets, server);
  sockets.PrepareNext(server.address, server.length);
  auto first = SendQuery(sockets, server);
  {
    NoFreeDescriptor full;
    // A socket the sockets closed is opened again: the one held since creation makes the next.
    sockets.PrepareNext(server.address, server.length);
    ASSERT_NE(sockets.PreparedPort(), 0);
    auto recycled = SendQuery(sockets, server);
    // Now nothing is left to reopen. The query just sent must still take its answer: nothing
    // is raised here.
    EXPECT_EQ(test::ErrorOf([&] { sockets.PrepareNext(server.address, server.length); }),
              std::nullopt);
    EXPECT_EQ(sockets.PreparedPort(), 0);
    // A query started while the others wait needs a socket now, and cannot have one.
    test::ExpectError([&] { sockets.Take(server.address, server.length); },
                      errors::socket::kTooManyOpenSockets.number,
                      errors::socket::kTooManyOpenSockets.description);
  }
  // With descriptors free again, the next query goes out as ever.
  auto second = SendQuery(sockets, server);
  EXPECT_TRUE(second->io.IsConnected());
}

}  // namespace
}  // namespace corvane::resolver
