#include "corvane/transport/internal/socket_control.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/transport/internal/socket_errors.h"
#include "support/errors.h"

namespace corvane::transport {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Pumps until the condition holds or five seconds pass; returns the condition.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + 5s;
  while (!done() && Clock::now() < deadline) PumpEvents();
  return done();
}

// Waits (without pumping) until a descriptor is readable.
bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 5000) == 1;
}

// A plain POSIX socket owned by the test, closed on destruction.
class RawSocket {
 public:
  RawSocket(int family, int type) : fd_(::socket(family, type | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::runtime_error("socket");
  }
  ~RawSocket() { Close(); }
  RawSocket(RawSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  // Binds to an IPv4 loopback address (port 0: any free one) and returns the port.
  int BindV4(const char* address, int port = 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return Port();
  }
  int BindV6Loopback() {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return Port();
  }
  int Port() const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    return SocketControl::AddressPort(a);
  }
  void SendTo(const std::string& bytes, const char* address, int port) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    ASSERT_EQ(
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
        static_cast<ssize_t>(bytes.size()));
  }
  // One datagram, or everything a stream has until its end.
  std::string Receive() const {
    std::string buffer(65536, '\0');
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buffer;
  }
  void SendAll(const std::string& bytes) const {
    std::size_t off = 0;
    while (off < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      off += static_cast<std::size_t>(n);
    }
  }
  // Accepts one connection on a listening socket (waiting at most five seconds).
  RawSocket Accept() const {
    if (!WaitReadable(fd_)) throw std::runtime_error("no connection to accept");
    return RawSocket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

 private:
  explicit RawSocket(int fd) : fd_(fd) {}
  int fd_;
};

// A TCP listener on 127.0.0.1.
struct Listener {
  explicit Listener(int backlog = 8) : socket(AF_INET, SOCK_STREAM) {
    port = socket.BindV4("127.0.0.1");
    ::listen(socket.fd(), backlog);
  }
  RawSocket socket;
  int port = -1;
};

// A UDP control bound to a free port.
std::unique_ptr<SocketControl> BoundUdp() {
  auto control = std::make_unique<SocketControl>();
  control->Protocol(kUdp);
  control->Bind(0);
  return control;
}

// A TCP control connected to a listener, with the server's end of the connection.
struct Connection {
  Connection() : control(std::make_unique<SocketControl>()) {
    control->Connect("127.0.0.1", listener.port);
    if (!PumpUntil([&] { return control->State() == state::kConnected; })) {
      throw std::runtime_error("connect did not complete");
    }
    server = std::make_unique<RawSocket>(listener.socket.Accept());
  }
  Listener listener;
  std::unique_ptr<SocketControl> control;
  std::unique_ptr<RawSocket> server;
};

// ---- UDP ----------------------------------------------------------------------------------

TEST(SocketControlUdp, EachEventHandsOutExactlyOneDatagramWithItsSender) {
  auto control = BoundUdp();
  ASSERT_EQ(control->State(), state::kOpen);
  ASSERT_GT(control->LocalPort(), 0);

  // Two peers on two loopback addresses, so a sender mix-up shows.
  struct Peer {
    const char* address;
    RawSocket socket{AF_INET, SOCK_DGRAM};
    int port = 0;
  };
  Peer peers[2] = {{"127.0.0.1"}, {"127.0.0.2"}};
  for (Peer& p : peers) {
    p.port = p.socket.BindV4(p.address);
    ASSERT_GT(p.port, 0) << p.address;
  }

  struct Seen {
    std::string data;
    std::int32_t bytes_total;
    std::string address;
    std::int32_t port;
  };
  std::vector<Seen> seen;
  control->OnDataArrival([&](std::int32_t bytes_total) {
    seen.push_back(
        {control->GetData(), bytes_total, control->RemoteHostIP(), control->SenderPort()});
    EXPECT_EQ(control->GetData(), "");  // nothing comes twice
  });
  const std::string sent[] = {"first", std::string("sec\0nd", 6), "", "fourth"};
  for (std::size_t i = 0; i < std::size(sent); ++i) {
    peers[i % 2].socket.SendTo(sent[i], "127.0.0.1", control->LocalPort());
  }
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == std::size(sent); }));
  for (std::size_t i = 0; i < std::size(sent); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].data, sent[i]);
    EXPECT_EQ(seen[i].bytes_total, static_cast<std::int32_t>(sent[i].size()));
    EXPECT_EQ(seen[i].address, peers[i % 2].address);
    EXPECT_EQ(seen[i].port, peers[i % 2].port);
  }
}

TEST(SocketControlUdp, AHandedOutDatagramHoldsOnlyItsOwnBytes) {
  // A resolver keeps answers (and every record of them) alive as long as its caller wants: a
  // small datagram must not carry the whole receive buffer with it.
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  peer.BindV4("127.0.0.1");
  std::vector<std::string> kept;
  control->OnDataArrival([&](std::int32_t) { kept.push_back(control->GetData()); });
  for (int i = 0; i < 3; ++i) peer.SendTo("twelve bytes", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return kept.size() == 3; }));
  for (const std::string& d : kept) {
    EXPECT_EQ(d, "twelve bytes");
    EXPECT_LT(d.capacity(), 1024u);
  }
}

TEST(SocketControlUdp, OneDatagramPerPumpEvenWhenSeveralWait) {
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  int events = 0;
  control->OnDataArrival([&](std::int32_t) { ++events; });
  peer.SendTo("a", "127.0.0.1", control->LocalPort());
  peer.SendTo("b", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(WaitReadable(control->PollFd()));
  PumpEvents();
  EXPECT_EQ(events, 1);
  // Without a GetData in the handler the announced datagram is still there, and only it.
  EXPECT_EQ(control->GetData(), "a");
  EXPECT_EQ(control->GetData(), "");
  ASSERT_TRUE(PumpUntil([&] { return events == 2; }));
  EXPECT_EQ(control->GetData(), "b");
}

TEST(SocketControlUdp, SendsToRemoteHostAndPortFromAnUnboundControl) {
  RawSocket peer(AF_INET, SOCK_DGRAM);
  const int peer_port = peer.BindV4("127.0.0.2");
  SocketControl control;
  control.Protocol(kUdp);
  control.RemoteHost("127.0.0.2");
  control.RemotePort(peer_port);
  control.SendData(std::string("query\0\x01\xff", 8));
  EXPECT_EQ(control.State(), state::kOpen);
  ASSERT_GT(control.LocalPort(), 0);
  ASSERT_TRUE(WaitReadable(peer.fd()));
  EXPECT_EQ(peer.Receive(), std::string("query\0\x01\xff", 8));

  // The reply reaches the port the system picked.
  std::string reply;
  control.OnDataArrival([&](std::int32_t) { reply = control.GetData(); });
  peer.SendTo("answer", "127.0.0.1", control.LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return !reply.empty(); }));
  EXPECT_EQ(reply, "answer");
  EXPECT_EQ(control.RemoteHostIP(), "127.0.0.2");
  EXPECT_EQ(control.SenderPort(), peer_port);
}

TEST(SocketControlUdp, NonTextValuesGoOutAsTheirTextForm) {
  RawSocket peer(AF_INET, SOCK_DGRAM);
  const int peer_port = peer.BindV4("127.0.0.1");
  auto control = BoundUdp();
  control->RemoteHost("127.0.0.1");
  control->RemotePort(peer_port);
  control->SendData(Value(42));
  ASSERT_TRUE(WaitReadable(peer.fd()));
  EXPECT_EQ(peer.Receive(), "42");
}

TEST(SocketControlUdp, LargestLoopbackDatagramArrivesWhole) {
  // 65,535 less the IPv4 and UDP headers: the most one IPv4 datagram carries.
  constexpr std::size_t kLargest = 65535 - 20 - 8;
  auto receiver = BoundUdp();
  auto sender = BoundUdp();
  std::string payload(kLargest, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
  std::string got;
  receiver->OnDataArrival([&](std::int32_t) { got = receiver->GetData(); });
  sender->RemoteHost("127.0.0.1");
  sender->RemotePort(receiver->LocalPort());
  sender->SendData(payload);
  ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got.size(), payload.size());
  EXPECT_TRUE(got == payload);
  EXPECT_EQ(receiver->SenderPort(), sender->LocalPort());

  // One byte more does not fit an IPv4 datagram: a clear error, not a silent loss.
  EXPECT_EQ(test::DescriptionOf([&] { sender->SendData(payload + "x"); }),
            socket_errors::kMessageTooLong.description);
}

TEST(SocketControlUdp, IPv6LoopbackPeerIsReportedAsIPv6) {
  RawSocket peer(AF_INET6, SOCK_DGRAM);
  if (peer.BindV6Loopback() < 0) GTEST_SKIP() << "no IPv6 loopback";
  auto control = BoundUdp();
  std::string got;
  control->OnDataArrival([&](std::int32_t) { got = control->GetData(); });
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_addr = in6addr_loopback;
  to.sin6_port = htons(static_cast<std::uint16_t>(control->LocalPort()));
  if (::sendto(peer.fd(), "v6", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 2) {
    GTEST_SKIP() << "control is IPv4 only here";
  }
  ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(control->RemoteHostIP(), "::1");
  EXPECT_EQ(control->SenderPort(), peer.Port());

  // And a reply goes back to ::1.
  control->RemoteHost("::1");
  control->RemotePort(peer.Port());
  control->SendData("back");
  ASSERT_TRUE(WaitReadable(peer.fd()));
  EXPECT_EQ(peer.Receive(), "back");
}

TEST(SocketControlUdp, EventsRunOnlyInsidePumpEventsOfTheOwningThread) {
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  int events = 0;
  std::thread::id handler_thread;
  control->OnDataArrival([&](std::int32_t) {
    ++events;
    handler_thread = std::this_thread::get_id();
  });
  peer.SendTo("ping", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(WaitReadable(control->PollFd()));
  EXPECT_EQ(events, 0);  // arrived, but nobody let events run yet

  std::thread other([] {
    for (int i = 0; i < 5; ++i) PumpEvents();
  });
  other.join();
  EXPECT_EQ(events, 0);  // another thread's pump does not serve this control

  PumpEvents();
  EXPECT_EQ(events, 1);
  EXPECT_EQ(handler_thread, std::this_thread::get_id());
}

TEST(SocketControlUdp, ThrowingHandlerIsDroppedAndLaterDatagramsStillArrive) {
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  int events = 0;
  control->OnDataArrival([&](std::int32_t) {
    ++events;
    throw Error(1, "handler failed");
  });
  peer.SendTo("one", "127.0.0.1", control->LocalPort());
  peer.SendTo("two", "127.0.0.1", control->LocalPort());
  EXPECT_NO_THROW(EXPECT_TRUE(PumpUntil([&] { return events == 2; })));
  EXPECT_EQ(control->GetData(), "two");
}

TEST(SocketControlUdp, IdlePumpingCostsNextToNoCpu) {
  auto control = BoundUdp();
  rusage before{};
  rusage after{};
  ::getrusage(RUSAGE_THREAD, &before);
  const auto end = Clock::now() + 1s;
  while (Clock::now() < end) PumpEvents();
  ::getrusage(RUSAGE_THREAD, &after);
  const auto cpu_us = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1'000'000L + r.ru_utime.tv_usec +
           r.ru_stime.tv_usec;
  };
  EXPECT_LT(cpu_us(after) - cpu_us(before), 200'000L);
}

// ---- errors -------------------------------------------------------------------------------

TEST(SocketControlErrors, BindingAPortInUseRaisesAddressInUse) {
  auto first = BoundUdp();
  SocketControl second;
  second.Protocol(kUdp);
  EXPECT_EQ(test::ErrorOf([&] { second.Bind(first->LocalPort()); }),
            socket_errors::kAddressInUse.number);
  EXPECT_EQ(test::DescriptionOf([&] { second.Bind(first->LocalPort()); }), "Address in use");
  EXPECT_EQ(second.State(), state::kClosed);

  // A port held by an IPv4-only socket is in use for the dual-stack control as well.
  RawSocket v4(AF_INET, SOCK_DGRAM);
  const int port = v4.BindV4("0.0.0.0");
  EXPECT_EQ(test::ErrorOf([&] { second.Bind(port); }), socket_errors::kAddressInUse.number);
}

TEST(SocketControlErrors, BadArgumentsRaiseClearErrors) {
  struct Case {
    const char* name;
    std::function<void(SocketControl&)> call;
    socket_errors::SocketError expected;
  };
  const Case cases[] = {
      {"bind negative port",
       [](SocketControl& c) {
         c.Protocol(kUdp);
         c.Bind(-1);
       },
       socket_errors::kInvalidArgument},
      {"bind port 65536",
       [](SocketControl& c) {
         c.Protocol(kUdp);
         c.Bind(65536);
       },
       socket_errors::kInvalidArgument},
      {"connect negative port", [](SocketControl& c) { c.Connect("127.0.0.1", -23); },
       socket_errors::kInvalidArgument},
      {"connect port 65536", [](SocketControl& c) { c.Connect("127.0.0.1", 65536); },
       socket_errors::kInvalidArgument},
      {"udp send to port 70000",
       [](SocketControl& c) {
         c.Protocol(kUdp);
         c.RemoteHost("127.0.0.1");
         c.RemotePort(70000);
         c.SendData("x");
       },
       socket_errors::kInvalidArgument},
      {"unknown protocol", [](SocketControl& c) { c.Protocol(2); },
       socket_errors::kInvalidArgument},
      {"connect to empty host", [](SocketControl& c) { c.Connect("", 23); },
       socket_errors::kHostNotFound},
      {"connect to host with a zero byte",
       [](SocketControl& c) { c.Connect(std::string("127.0.0.1\0x", 11), 23); },
       socket_errors::kHostNotFound},
      {"udp send to empty host",
       [](SocketControl& c) {
         c.Protocol(kUdp);
         c.RemotePort(53);
         c.SendData("x");
       },
       socket_errors::kHostNotFound},
      {"tcp send while not connected", [](SocketControl& c) { c.SendData("x"); },
       socket_errors::kWrongProtocolOrState},
      {"udp connect",
       [](SocketControl& c) {
         c.Protocol(kUdp);
         c.Connect("127.0.0.1", 23);
       },
       socket_errors::kWrongProtocolOrState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketControl control;
    try {
      c.call(control);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.expected.number);
      EXPECT_EQ(e.description(), c.expected.description);
    }
    EXPECT_NE(control.State(), state::kConnected);
  }
}

// ---- TCP ----------------------------------------------------------------------------------

TEST(SocketControlTcp, ConnectReachesSevenOnlyWhenSomeoneListens) {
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
    SocketControl control;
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

TEST(SocketControlTcp, BytesTravelBothWaysAndGetDataHandsOutEachByteOnce) {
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

TEST(SocketControlTcp, DataSentBeforeThePeerClosesArrivesBeforeTheStateLeavesSeven) {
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

TEST(SocketControlTcp, LargeSendIsQueuedAndDrainsInOrderToASlowReader) {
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

TEST(SocketControlTcp, CloseIsSafeInEveryState) {
  Listener listener;
  RawSocket closed(AF_INET, SOCK_STREAM);
  const int closed_port = closed.BindV4("127.0.0.1");
  struct Case {
    const char* name;
    std::function<void(SocketControl&)> setup;
  };
  const Case cases[] = {
      {"fresh", [](SocketControl&) {}},
      {"udp bound",
       [](SocketControl& c) {
         c.Protocol(kUdp);
         c.Bind(0);
       }},
      {"connecting", [&](SocketControl& c) { c.Connect("127.0.0.1", listener.port); }},
      {"connected",
       [&](SocketControl& c) {
         c.Connect("127.0.0.1", listener.port);
         PumpUntil([&] { return c.State() == state::kConnected; });
       }},
      {"refused",
       [&](SocketControl& c) {
         c.Connect("127.0.0.1", closed_port);
         PumpUntil([&] { return c.State() == state::kError; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketControl control;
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

TEST(SocketControlTcp, ControlCanBeReconnectedAfterThePeerLeft) {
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
TEST(SocketControlHandlers, HandlerMayDestroyOrCloseItsOwnControl) {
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

  // The same for a datagram.
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  int events = 0;
  control->OnDataArrival([&](std::int32_t) {
    ++events;
    control.reset();
  });
  peer.SendTo("bye", "127.0.0.1", control->LocalPort());
  peer.SendTo("bye", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return events > 0; }));
  for (int i = 0; i < 5; ++i) PumpEvents();
  EXPECT_EQ(events, 1);
}

// One pump serves every source that its poll found ready. When an earlier handler in that pump
// reconnects another control, the new socket usually gets the old descriptor number, and the
// readiness the pump saw belongs to the old connection: it must not end the new attempt.
TEST(SocketControlHandlers, StaleReadinessDoesNotEndAConnectStartedByAnEarlierHandler) {
  auto trigger = BoundUdp();  // registered first, so served first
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

// ---- lifetime -----------------------------------------------------------------------------

// A thread's thread_local objects go before the static ones, so a static control outlives the
// thread_local storage of its thread; it must still be able to leave its pump safely at exit.
TEST(SocketControlLifetimeDeathTest, StaticControlIsDestroyedSafelyAtExit) {
  EXPECT_EXIT(
      {
        static SocketControl control;
        control.Protocol(kUdp);
        control.Bind(0);
        PumpEvents();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace corvane::transport
