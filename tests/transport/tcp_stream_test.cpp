#include "corvane/transport/internal/tcp_stream.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/receive_buffer.h"
#include "corvane/transport/internal/udp_endpoint.h"
#include "fixtures/own_network.h"
#include "support/errors.h"
#include "support/sockets.h"

namespace corvane::transport {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::Listener;
using test::PumpUntil;
using test::RawSocket;
using test::WaitReadable;
namespace socket_errors = errors::socket;

// A stream connected to a listener, with the server's end of the connection.
struct Connection {
  Connection() : control(std::make_unique<TcpStream>()) {
    control->Connect("127.0.0.1", listener.port);
    if (!PumpUntil([&] { return control->State() == state::kConnected; })) {
      throw std::runtime_error("connect did not complete");
    }
    server = std::make_unique<RawSocket>(listener.socket.Accept());
  }
  Listener listener;
  std::unique_ptr<TcpStream> control;
  std::unique_ptr<RawSocket> server;
};

TEST(TcpStreamErrors, BadArgumentsRaiseClearErrors) {
  struct Case {
    const char* name;
    std::function<void(TcpStream&)> call;
    ErrorCode expected;
  };
  const Case cases[] = {
      {"connect negative port", [](TcpStream& c) { c.Connect("127.0.0.1", -23); },
       socket_errors::kInvalidArgument},
      {"connect port 65536", [](TcpStream& c) { c.Connect("127.0.0.1", 65536); },
       socket_errors::kInvalidArgument},
      {"connect to empty host", [](TcpStream& c) { c.Connect("", 23); },
       socket_errors::kHostNotFound},
      {"connect to host with a zero byte",
       [](TcpStream& c) { c.Connect(std::string("127.0.0.1\0x", 11), 23); },
       socket_errors::kHostNotFound},
      {"send while not connected", [](TcpStream& c) { c.SendData("x"); },
       socket_errors::kWrongProtocolOrState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpStream stream;
    test::ExpectError([&] { c.call(stream); }, c.expected.number, c.expected.description);
    EXPECT_NE(stream.State(), state::kConnected);
  }
}

TEST(TcpStream, ConnectReachesSevenOnlyWhenSomeoneListens) {
  Listener listener;
  // A port bound but not listening refuses connections; holding it keeps it from being reused.
  RawSocket closed(AF_INET, SOCK_STREAM);
  const int closed_port = closed.BindV4("127.0.0.1");
  struct Case {
    const char* name;
    int port;
    int final_state;
  };
  const Case cases[] = {{"listening", listener.port, state::kConnected},
                        {"refused", closed_port, state::kError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpStream control;
    control.Connect("127.0.0.1", c.port);
    EXPECT_EQ(control.State(), state::kConnecting);  // returns at once
    EXPECT_EQ(control.RemoteHost(), "127.0.0.1");
    EXPECT_EQ(control.RemotePort(), c.port);
    bool ever_connected = false;
    PumpUntil([&] {
      ever_connected = ever_connected || control.State() == state::kConnected;
      return control.State() != state::kConnecting;
    });
    EXPECT_EQ(control.State(), c.final_state);
    // The refused connection never passed through 7, not even briefly, and never does later.
    for (int i = 0; i < 5; ++i) PumpEvents();
    EXPECT_EQ(control.State(), c.final_state);
    EXPECT_EQ(ever_connected, c.final_state == state::kConnected);
  }
}

TEST(TcpStream, BytesTravelBothWaysAndGetDataHandsOutEachByteOnce) {
  Connection conn;
  conn.control->SendData(std::string("hello\0\xff", 7));
  ASSERT_TRUE(WaitReadable(conn.server->fd()));
  EXPECT_EQ(conn.server->Receive(), std::string("hello\0\xff", 7));

  int events = 0;
  conn.control->OnDataArrival([&](std::int32_t) { ++events; });
  conn.server->SendAll("abc");
  ASSERT_TRUE(PumpUntil([&] { return events == 1; }));
  conn.server->SendAll("def");
  ASSERT_TRUE(PumpUntil([&] { return events == 2; }));
  // Not read in the handlers: everything received so far, then nothing.
  EXPECT_EQ(conn.control->GetData(), "abcdef");
  EXPECT_EQ(conn.control->GetData(), "");
}

TEST(TcpStream, DataSentBeforeThePeerClosesArrivesBeforeTheStateLeavesSeven) {
  Connection conn;
  std::string payload(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 253);
  std::string got;
  std::vector<int> states_at_events;
  conn.control->OnDataArrival([&](std::int32_t bytes_total) {
    states_at_events.push_back(conn.control->State());
    const std::string piece = conn.control->GetData();
    EXPECT_EQ(static_cast<std::size_t>(bytes_total), piece.size());
    got += piece;
  });
  std::thread writer([&] {
    conn.server->SendAll(payload);
    conn.server->Close();
  });
  ASSERT_TRUE(PumpUntil([&] { return conn.control->State() != state::kConnected; }));
  writer.join();
  EXPECT_EQ(conn.control->State(), state::kClosing);
  EXPECT_EQ(got.size(), payload.size());
  EXPECT_TRUE(got == payload);
  ASSERT_FALSE(states_at_events.empty());
  for (int s : states_at_events) EXPECT_EQ(s, state::kConnected);
  // A closed peer is no longer watched for input, so the pump does not spin on it.
  EXPECT_EQ(conn.control->PollEvents() & POLLIN, 0);
}

TEST(TcpStream, ASinkGetsEveryByteInPlaceBeforeEachEventAndBeforeTheStateLeavesSeven) {
  Connection conn;
  std::string payload(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 251);
  ReceiveBuffer sink;
  sink.Append("kept:");  // what the reader already had stays in front
  conn.control->ReceiveInto(&sink);
  std::vector<std::size_t> sizes_at_events;
  std::vector<int> states_at_events;
  conn.control->OnDataArrival([&](std::int32_t bytes_total) {
    EXPECT_EQ(static_cast<std::size_t>(bytes_total), sink.size());
    sizes_at_events.push_back(sink.size());
    states_at_events.push_back(conn.control->State());
  });
  std::thread writer([&] {
    conn.server->SendAll(payload);
    conn.server->Close();
  });
  ASSERT_TRUE(PumpUntil([&] { return conn.control->State() != state::kConnected; }));
  writer.join();
  EXPECT_EQ(conn.control->State(), state::kClosing);
  EXPECT_EQ(conn.control->GetData(), "");  // the sink took everything
  ASSERT_EQ(sink.size(), payload.size() + 5);
  EXPECT_EQ(sink.View().substr(0, 5), "kept:");
  EXPECT_TRUE(sink.View().substr(5) == payload);
  ASSERT_FALSE(sizes_at_events.empty());
  EXPECT_TRUE(std::is_sorted(sizes_at_events.begin(), sizes_at_events.end()));
  EXPECT_EQ(sizes_at_events.back(), sink.size());
  for (int s : states_at_events) EXPECT_EQ(s, state::kConnected);

  // Taken back: the stream's own buffer serves again, and a new connection leaves the sink as
  // it is.
  conn.control->ReceiveInto(nullptr);
  conn.control->OnDataArrival({});
  conn.control->Connect("127.0.0.1", conn.listener.port);
  RawSocket second(conn.listener.socket.Accept());
  ASSERT_TRUE(PumpUntil([&] { return conn.control->State() == state::kConnected; }));
  second.SendAll("more");
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    got += conn.control->GetData();
    return got == "more";
  }));
  EXPECT_EQ(sink.size(), payload.size() + 5);
}

TEST(TcpStream, LargeSendIsQueuedAndDrainsInOrderToASlowReader) {
  Connection conn;
  // Four distinct pieces, 8 MB in all: far more than the socket buffers hold.
  std::string pieces[4];
  std::string expected;
  for (int p = 0; p < 4; ++p) {
    pieces[p].resize(2 * 1024 * 1024);
    for (std::size_t i = 0; i < pieces[p].size(); ++i) {
      pieces[p][i] = static_cast<char>((i * (p + 3)) % 251);
    }
    expected += pieces[p];
  }
  const auto start = Clock::now();
  for (const std::string& piece : pieces) conn.control->SendData(piece);
  // Nobody reads yet, so most of it must be queued; SendData did not wait for the peer.
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_NE(conn.control->PollEvents() & POLLOUT, 0);

  std::atomic<bool> done{false};
  std::string received;
  std::thread reader([&] {
    std::string buffer(64 * 1024, '\0');
    while (received.size() < expected.size()) {
      if (!WaitReadable(conn.server->fd())) break;
      const ssize_t n = ::recv(conn.server->fd(), buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received.append(buffer.data(), static_cast<std::size_t>(n));
      std::this_thread::sleep_for(200us);  // a slow reader
    }
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  reader.join();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(conn.control->PollEvents() & POLLOUT, 0);  // queue empty: no more write wakeups
}

TEST(TcpStream, CloseIsSafeInEveryState) {
  Listener listener;
  RawSocket closed(AF_INET, SOCK_STREAM);
  const int closed_port = closed.BindV4("127.0.0.1");
  struct Case {
    const char* name;
    std::function<void(TcpStream&)> setup;
  };
  const Case cases[] = {
      {"fresh", [](TcpStream&) {}},
      {"connecting", [&](TcpStream& c) { c.Connect("127.0.0.1", listener.port); }},
      {"connected",
       [&](TcpStream& c) {
         c.Connect("127.0.0.1", listener.port);
         PumpUntil([&] { return c.State() == state::kConnected; });
       }},
      {"refused",
       [&](TcpStream& c) {
         c.Connect("127.0.0.1", closed_port);
         PumpUntil([&] { return c.State() == state::kError; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpStream control;
    c.setup(control);
    control.Close();
    EXPECT_EQ(control.State(), state::kClosed);
    EXPECT_EQ(control.PollFd(), -1);
    control.Close();
    EXPECT_EQ(control.State(), state::kClosed);
    PumpEvents();
    EXPECT_EQ(control.State(), state::kClosed);  // a late completion does not revive it
  }
}

TEST(TcpStream, ControlCanBeReconnectedAfterThePeerLeft) {
  Connection conn;
  conn.server->Close();
  ASSERT_TRUE(PumpUntil([&] { return conn.control->State() == state::kClosing; }));
  conn.control->Connect("127.0.0.1", conn.listener.port);
  ASSERT_TRUE(PumpUntil([&] { return conn.control->State() == state::kConnected; }));
  RawSocket second = conn.listener.socket.Accept();
  conn.control->SendData("again");
  ASSERT_TRUE(WaitReadable(second.fd()));
  EXPECT_EQ(second.Receive(), "again");
}

// A handler may end its own control: destroy it or close it, while the peer's close is still to
// be processed in the same delivery.
TEST(TcpStreamHandlers, HandlerMayDestroyOrCloseItsOwnControl) {
  enum class Action { kDestroy, kClose };
  for (const Action action : {Action::kDestroy, Action::kClose}) {
    SCOPED_TRACE(action == Action::kDestroy ? "destroy" : "close");
    Connection conn;
    int events = 0;
    conn.control->OnDataArrival([&, action](std::int32_t) {
      ++events;
      if (action == Action::kDestroy) {
        conn.control.reset();
      } else {
        conn.control->Close();
      }
    });
    conn.server->SendAll("last words");
    conn.server->Close();
    ASSERT_TRUE(PumpUntil([&] { return events > 0; }));
    for (int i = 0; i < 5; ++i) PumpEvents();
    EXPECT_EQ(events, 1);
    if (action == Action::kClose) {
      EXPECT_EQ(conn.control->State(), state::kClosed);  // not overwritten by "closing"
      EXPECT_EQ(conn.control->GetData(), "last words");
    }
  }
}

// One pump serves every source that its poll found ready. When an earlier handler in that pump
// reconnects another control, the new socket usually gets the old descriptor number, and the
// readiness the pump saw belongs to the old connection: it must not end the new attempt.
TEST(TcpStreamHandlers, StaleReadinessDoesNotEndAConnectStartedByAnEarlierHandler) {
  auto trigger = std::make_unique<UdpEndpoint>();  // registered first, so served first
  trigger->Bind(0);
  Connection conn;
  // A listener whose accept queue is full drops new handshakes, so an attempt to reach it stays
  // under way (for a second, until the first retry).
  Listener full(/*backlog=*/0);
  RawSocket queued(AF_INET, SOCK_STREAM);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(full.port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  ASSERT_EQ(::connect(queued.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  {
    RawSocket probe(AF_INET, SOCK_STREAM | SOCK_NONBLOCK);
    ::connect(probe.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{probe.fd(), POLLOUT, 0};
    if (::poll(&p, 1, 200) != 0) GTEST_SKIP() << "a full accept queue does not hold attempts here";
  }

  const int old_fd = conn.control->PollFd();
  bool reused = false;
  trigger->OnDataArrival([&](std::int32_t) {
    conn.control->Connect("127.0.0.1", full.port);
    reused = conn.control->PollFd() == old_fd;
  });
  conn.server->SendAll("stale");
  RawSocket peer(AF_INET, SOCK_DGRAM);
  peer.SendTo("go", "127.0.0.1", trigger->LocalPort());
  ASSERT_TRUE(WaitReadable(trigger->PollFd()));
  ASSERT_TRUE(WaitReadable(old_fd));
  PumpEvents();
  if (!reused) GTEST_SKIP() << "the new socket got another descriptor";
  EXPECT_EQ(conn.control->State(), state::kConnecting);
  // Room in the queue again: the attempt goes on and succeeds at the next retry.
  RawSocket first = full.socket.Accept();
  EXPECT_TRUE(PumpUntil([&] { return conn.control->State() == state::kConnected; }));
}

// ---- host names, in a network of the test's own ----

constexpr std::string_view kHosts = "127.0.0.1 near.test\n";

// Pumps for a while, for what finishes on other threads meanwhile.
void PumpFor(Clock::duration how_long) {
  const auto end = Clock::now() + how_long;
  while (Clock::now() < end) PumpEvents();
}

TEST(TcpStreamNames, ANameIsLookedUpInStateFourAndThenConnected) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  Listener listener;
  TcpStream control;
  control.Connect("near.test", listener.port);
  EXPECT_EQ(control.State(), state::kResolvingHost);  // returns at once, the name not yet known
  EXPECT_EQ(control.RemoteHost(), "near.test");
  EXPECT_EQ(control.PollFd(), -1);  // no socket until the address is known
  ASSERT_TRUE(PumpUntil([&] { return control.State() == state::kConnected; }));
  EXPECT_EQ(control.ConnectFailure(), nullptr);
  RawSocket server = listener.socket.Accept();
  control.SendData("by name");
  ASSERT_TRUE(WaitReadable(server.fd()));
  EXPECT_EQ(server.Receive(), "by name");
}

TEST(TcpStreamNames, ANameThatDoesNotResolveEndsInNineWithHostNotFound) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  test::NameServer server(0ms);
  TcpStream control;
  control.Connect("absent.test", 23);
  EXPECT_EQ(control.State(), state::kResolvingHost);
  ASSERT_TRUE(PumpUntil([&] { return control.State() != state::kResolvingHost; }));
  EXPECT_EQ(control.State(), state::kError);
  ASSERT_NE(control.ConnectFailure(), nullptr);
  EXPECT_EQ(control.ConnectFailure()->number, socket_errors::kHostNotFound.number);
  EXPECT_EQ(control.ConnectFailure()->description, socket_errors::kHostNotFound.description);
  control.Close();
  EXPECT_EQ(control.State(), state::kClosed);
  EXPECT_EQ(control.ConnectFailure(), nullptr);
}

TEST(TcpStreamNames, CloseOrANewConnectAbandonsALookupUnderWay) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  test::NameServer late(300ms);  // answers "no such name", after the lookups are given up
  Listener listener;
  TcpStream closed;
  closed.Connect("late.test", listener.port);
  closed.Close();
  TcpStream reconnected;
  reconnected.Connect("late-too.test", listener.port);
  reconnected.Connect("127.0.0.1", listener.port);
  EXPECT_EQ(reconnected.State(), state::kConnecting);
  // Both questions of both names are answered, and their lookups end, reaching nobody.
  ASSERT_TRUE(late.WaitForQueries(4, 5s));
  PumpFor(500ms);
  EXPECT_EQ(closed.State(), state::kClosed);
  EXPECT_EQ(closed.ConnectFailure(), nullptr);
  EXPECT_EQ(reconnected.State(), state::kConnected);
  EXPECT_EQ(reconnected.ConnectFailure(), nullptr);
}

// The sending half ends only after the queue: the peer reads every byte, then the end of the
// stream, and can still answer over the other half.
TEST(TcpStream, EndSendingHalfClosesAfterTheQueueDrains) {
  Connection c;
  std::string arrived;
  c.control->OnDataArrival([&](std::int32_t) { arrived += c.control->GetData(); });
  const std::string big(32 * 1024 * 1024, 'q');  // more than the kernel's buffers hold
  c.control->SendData(big);
  ASSERT_GT(c.control->QueuedForSending(), 0u);  // the server has not read yet
  c.control->EndSending();
  EXPECT_TRUE(c.control->SendingEnded());
  test::ExpectError([&] { c.control->SendData("late"); },
                    socket_errors::kWrongProtocolOrState.number,
                    socket_errors::kWrongProtocolOrState.description);

  std::atomic<std::size_t> read{0};
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    std::string buffer(65536, '\0');
    for (;;) {
      const ssize_t n = ::recv(c.server->fd(), buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      read += static_cast<std::size_t>(n);
    }
    ended = true;
    c.server->SendAll("answer");
  });
  EXPECT_TRUE(PumpUntil([&] { return ended.load() && arrived == "answer"; }));
  reader.join();
  EXPECT_EQ(read.load(), big.size());
  EXPECT_EQ(c.control->QueuedForSending(), 0u);
  EXPECT_EQ(c.control->State(), state::kConnected);  // the server's half is still open
}

}  // namespace
}  // namespace corvane::transport
