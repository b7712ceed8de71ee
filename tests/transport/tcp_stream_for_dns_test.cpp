// What a DNS exchange needs of a TCP stream: connecting to an address already found, the system
// error it keeps when the connection fails (so that a refusal is told from a reset), and a bound
// on what one delivery reads.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/receive_buffer.h"
#include "corvane/transport/internal/tcp_stream.h"
#include "fixtures/tcp_servers.h"
#include "support/sockets.h"

namespace corvane::transport {
namespace {

using test::Listener;
using test::PumpUntil;
using test::RawSocket;

struct Found {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// Gives the tests the binary form that Connect takes without a lookup. A host that ParseHost does
// not class as kAddress marks the test failed, but f is still returned.
Found Address(const std::string& host, int port) {
  Found f;
  EXPECT_EQ(ParseHost(host, port, SOCK_STREAM, f.address, f.length), HostForm::kAddress);
  return f;
}

TEST(TcpStreamForDns, AnAddressAlreadyFoundIsConnectedToAtOnce) {
  for (const std::string host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    std::unique_ptr<test::TcpServer> server;
    try {
      server = std::make_unique<test::TcpServer>(test::sessions::Echo(), host);
    } catch (const std::system_error&) {
      continue;  // no IPv6 loopback here
    }
    const Found to = Address(host, server->port());
    TcpStream stream;
    stream.Connect(to.address, to.length);
    EXPECT_EQ(stream.State(), state::kConnecting);
    // Connect was given only the binary address, so this text has to be made from it, and "::1"
    // must come back in the same short form.
    EXPECT_EQ(stream.RemoteHost(), host);
    EXPECT_EQ(stream.RemotePort(), server->port());
    ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kConnected; }));
    EXPECT_EQ(stream.FailureCode(), 0);
    stream.SendData("ping\n");
    std::string heard;
    ASSERT_TRUE(PumpUntil([&] {
      heard += stream.GetData();
      return heard == "ping\n";
    }));
  }
}

TEST(TcpStreamForDns, ARefusedConnectionSaysSo) {
  const test::ClosedPort closed;
  const Found to = Address(closed.address(), closed.port());
  TcpStream stream;
  stream.Connect(to.address, to.length);
  // The refusal does not come out of Connect itself: it shows up while pumping, as kError with the
  // errno value kept beside it.
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kError; }));
  EXPECT_EQ(stream.FailureCode(), ECONNREFUSED);
  stream.Close();
  EXPECT_EQ(stream.FailureCode(), 0);
}

TEST(TcpStreamForDns, AResetConnectionSaysSo) {
  Listener listener;
  TcpStream stream;
  stream.Connect("127.0.0.1", listener.port);
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kConnected; }));
  {
    // Closed with a zero linger time, the server's end resets the connection.
    RawSocket server = listener.socket.Accept();
    const linger abort{1, 0};
    // If the option were not set, the close would be an orderly one and the wait for kError below
    // could not succeed, so the test stops here.
    ASSERT_EQ(::setsockopt(server.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kError; }));
  EXPECT_EQ(stream.FailureCode(), ECONNRESET);
}

TEST(TcpStreamForDns, AnOrderlyCloseIsNoFailure) {
  Listener listener;
  TcpStream stream;
  stream.Connect("127.0.0.1", listener.port);
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kConnected; }));
  listener.socket.Accept().Close();
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kClosing; }));
  EXPECT_EQ(stream.FailureCode(), 0);
}

TEST(TcpStreamForDns, OneDeliveryReadsNoMoreThanItIsAllowed) {
  const std::string sent(100000, 'x');
  test::TcpServer server([&sent](test::Peer& peer) {
    peer.Send(sent);
    // Holding the connection open keeps the peer's close out of the count, so the stream has
    // nothing but data to deliver.
    peer.WaitForClose();
  });
  TcpStream stream;
  ReceiveBuffer sink;
  stream.ReceiveInto(&sink);
  // Set before Connect, like the sink, so that the very first delivery is already bounded.
  stream.ReadAtMostPerDelivery(4096);
  std::vector<std::size_t> deliveries;
  std::size_t received = 0;
  stream.OnDataArrival([&](std::int32_t) {
    // The sink is emptied at the end of each event, so its size here is what one delivery added.
    // Left uncleared, two deliveries of 4096 bytes would read as 8192 and break the bound checked
    // below.
    deliveries.push_back(sink.size());
    received += sink.size();
    sink.Clear();
  });
  stream.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(PumpUntil([&] { return received == sent.size(); }));
  for (std::size_t n : deliveries) EXPECT_LE(n, 4096u);
  // Integer division makes this 100000 / 4096 = 24. Since 24 full deliveries carry 98304 bytes and
  // leave 1696, a bounded stream needs at least 25, while one unbounded delivery would count as 1.
  EXPECT_GE(deliveries.size(), sent.size() / 4096);
}

}  // namespace
}  // namespace corvane::transport
