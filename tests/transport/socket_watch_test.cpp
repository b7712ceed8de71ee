// The pump watches what a socket wants now, whatever changed it outside the socket's own events:
// a send that leaves bytes queued, or a close followed by a new socket under the same descriptor
// number. Each case first lets the socket sit idle through a few pumps, so that nothing the pump
// learnt from the socket's last event is still pending.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "corvane/transport/internal/tcp_stream.h"
#include "corvane/transport/internal/udp_endpoint.h"
#include "support/sockets.h"

namespace corvane::transport {
namespace {

using test::Listener;
using test::PumpUntil;
using test::RawSocket;
using test::WaitReadable;

void PumpIdle() {
  for (int i = 0; i < 3; ++i) PumpEvents();
}

TEST(SocketWatch, ASendLeftQueuedOutsideAnyEventIsWrittenOutByThePump) {
  Listener listener;
  TcpStream stream;
  stream.Connect("127.0.0.1", listener.port);
  ASSERT_TRUE(PumpUntil([&] { return stream.State() == state::kConnected; }));
  RawSocket server = listener.socket.Accept();
  PumpIdle();

  // Far more than the socket buffers hold: most of it waits in the stream's queue.
  const std::string payload(8 * 1024 * 1024, 'q');
  stream.SendData(payload);
  ASSERT_NE(stream.PollEvents() & POLLOUT, 0);

  std::atomic<std::size_t> received{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::string buffer(64 * 1024, '\0');
    while (received.load() < payload.size() && WaitReadable(server.fd())) {
      const ssize_t n = ::recv(server.fd(), buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received.fetch_add(static_cast<std::size_t>(n));
    }
    done.store(true);
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  reader.join();
  EXPECT_EQ(received.load(), payload.size());
}

TEST(SocketWatch, AnEndpointReboundUnderTheSameNumberGetsItsDatagrams) {
  UdpEndpoint endpoint;
  endpoint.Bind(0);
  PumpIdle();
  const int number = endpoint.PollFd();
  // Closed and bound again between two pumps: the new socket gets the number just freed.
  endpoint.Close();
  endpoint.Bind(0);
  ASSERT_EQ(endpoint.PollFd(), number);

  int arrivals = 0;
  endpoint.OnDataArrival([&](std::int32_t) { ++arrivals; });
  RawSocket sender(AF_INET, SOCK_DGRAM);
  sender.SendTo("after the rebind", "127.0.0.1", endpoint.LocalPort());
  EXPECT_TRUE(PumpUntil([&] { return arrivals == 1; }));
  EXPECT_EQ(endpoint.GetData(), "after the rebind");
}

}  // namespace
}  // namespace corvane::transport
