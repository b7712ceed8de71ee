// A TCP stream connected to an address already found, and the system error it keeps when the
// connection fails, so that a caller can tell a refusal from a reset.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <string>

#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/tcp_stream.h"
#include "fixtures/tcp_servers.h"
#include "support/sockets.h"

namespace corvane::transport {
namespace {

using test::Listener;
using test::PumpUntil;
using test::RawSocket;

// A length of 0 means no address has been filled in yet; both fields are passed together to the
// Connect overload that takes a parsed address.
struct Found {
  sockaddr_storage address{};
  socklen_t length = 0;
};

Found Address(const std::string& host, int port) {
  Found f;
  // ParseHost writes its result through f.address and f.length. A failed EXPECT only marks the
  // test, so f is returned even then.
  EXPECT_EQ(ParseHost(host, port, SOCK_STREAM, f.address, f.length), HostForm::kAddress);
  return f;
}

TEST(TcpStreamFailure, AnAddressAlreadyFoundIsConnectedToAtOnce) {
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
    // Read before the first pump: with the address in hand there is no lookup, so the state is
    // kConnecting at once and not kResolvingHost.
    EXPECT_EQ(stream.State(), state::kConnecting);
    EXPECT_EQ(stream.RemoteHost(), host);
    EXPECT_EQ(stream.RemotePort(), server->port());
    ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kConnected; }));
    EXPECT_EQ(stream.FailureCode(), 0);
    stream.SendData("ping\n");
    std::string heard;
    // TCP may split the echo and GetData hands out each byte once, so the pieces are joined: "pi"
    // and then "ng\n" still make up the five bytes sent.
    ASSERT_TRUE(PumpUntil([&] {
      heard += stream.GetData();
      return heard == "ping\n";
    }));
  }
}

TEST(TcpStreamFailure, ARefusedConnectionSaysSo) {
  const test::ClosedPort closed;
  const Found to = Address(closed.address(), closed.port());
  TcpStream stream;
  stream.Connect(to.address, to.length);
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kError; }));
  EXPECT_EQ(stream.FailureCode(), ECONNREFUSED);
  // Close sets the code back to 0, so a caller has to read it before closing.
  stream.Close();
  EXPECT_EQ(stream.FailureCode(), 0);
}

TEST(TcpStreamFailure, AResetConnectionSaysSo) {
  Listener listener;
  TcpStream stream;
  stream.Connect("127.0.0.1", listener.port);
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kConnected; }));
  {
    // Closed with a zero linger time, the server's end resets the connection.
    RawSocket server = listener.socket.Accept();
    // The fields are l_onoff 1 and l_linger 0. They must be set before the inner block ends,
    // because leaving it closes the server's socket.
    const linger abort{1, 0};
    ASSERT_EQ(::setsockopt(server.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kError; }));
  EXPECT_EQ(stream.FailureCode(), ECONNRESET);
}

TEST(TcpStreamFailure, AnOrderlyCloseIsNoFailure) {
  Listener listener;
  TcpStream stream;
  stream.Connect("127.0.0.1", listener.port);
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kConnected; }));
  // Without the linger option the peer's close is an ordinary end of stream, which leads to
  // kClosing and not kError.
  listener.socket.Accept().Close();
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kClosing; }));
  EXPECT_EQ(stream.FailureCode(), 0);
}

}  // namespace
}  // namespace corvane::transport
