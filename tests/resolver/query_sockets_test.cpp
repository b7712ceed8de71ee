#include "corvane/resolver/internal/query_sockets.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/udp_endpoint.h"
#include "support/errors.h"
#include "support/sockets.h"

namespace corvane::resolver {
namespace {

using test::RawSocket;
using transport::UdpEndpoint;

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
std::unique_ptr<UdpEndpoint> SendQuery(QuerySockets& sockets, const Server& server) {
  auto socket = sockets.Take(server.address, server.length);
  socket->Send("query");
  return socket;
}

TEST(QuerySocketsTest, EveryQueryTakesAFreshPortConnectedToTheServer) {
  Server server;
  QuerySockets sockets(kBindAttempts);
  const std::int32_t created = sockets.PreparedPort();
  EXPECT_GE(created, 1024);

  auto first = SendQuery(sockets, server);
  EXPECT_TRUE(first->Connected());
  EXPECT_GE(first->LocalPort(), 1024);
  ASSERT_TRUE(test::WaitReadable(server.socket.fd()));
  EXPECT_EQ(server.socket.Receive(), "query");

  // The next socket is bound while the first one still holds its port, so its port differs.
  sockets.PrepareNext(*first);
  const std::int32_t prepared = sockets.PreparedPort();
  EXPECT_GE(prepared, 1024);
  EXPECT_NE(prepared, first->LocalPort());
  sockets.Give(std::move(first));

  auto second = SendQuery(sockets, server);
  EXPECT_EQ(second->LocalPort(), prepared);
  EXPECT_TRUE(second->Connected());
  EXPECT_EQ(sockets.PreparedPort(), 0);  // taken, not yet replaced
}

TEST(QuerySocketsTest, NothingThatReachedAPreparedSocketWhileIdleReachesItsQuery) {
  Server server;
  RawSocket stranger(AF_INET, SOCK_DGRAM);
  QuerySockets sockets(kBindAttempts);
  auto first = SendQuery(sockets, server);
  sockets.PrepareNext(*first);
  sockets.Give(std::move(first));

  // The prepared socket is connected to the server, so only datagrams in the server's name
  // reach it: the server's strays, or forgeries sent as the server. 25,000 fill its queue.
  const int port = sockets.PreparedPort();
  for (int i = 0; i < 25000; ++i) server.socket.SendTo("stale", "127.0.0.1", port);
  stranger.SendTo("from a stranger", "127.0.0.1", port);

  auto second = SendQuery(sockets, server);
  ASSERT_EQ(second->LocalPort(), port);
  std::vector<std::string> heard;
  second->OnDataArrival([&](std::int32_t) { heard.push_back(second->GetData()); });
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
    { UdpEndpoint unused; }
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
  auto first = SendQuery(sockets, server);
  {
    NoFreeDescriptor full;
    // The query just sent must still take its answer: nothing is raised here.
    EXPECT_EQ(test::ErrorOf([&] { sockets.PrepareNext(*first); }), std::nullopt);
    EXPECT_EQ(sockets.PreparedPort(), 0);
    // A query started while the first one waits needs a socket now, and cannot have one.
    test::ExpectError([&] { sockets.Take(server.address, server.length); },
                      errors::socket::kTooManyOpenSockets.number,
                      errors::socket::kTooManyOpenSockets.description);
  }
  // With descriptors free again, the next query goes out as ever.
  auto second = SendQuery(sockets, server);
  EXPECT_TRUE(second->Connected());
}

}  // namespace
}  // namespace corvane::resolver
