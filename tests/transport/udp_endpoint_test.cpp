/*
 * Drives UdpEndpoint over real loopback sockets and checks what it delivers, sends and reports as
 * errors. The usual path is that a raw peer sends a datagram, PumpEvents on the test's own thread
 * runs the OnDataArrival handler, and the handler takes the bytes with GetData and stores them in
 * locals for the checks. Handlers capture those locals by reference, so the locals have to live
 * until the last pump that can run the handler. Connected endpoints add a peer filter and pending
 * ICMP errors to this path, and the last test covers destruction at process exit.
 */
#include "corvane/transport/internal/udp_endpoint.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/transport/errors.h"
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

// An endpoint bound to a free port.
std::unique_ptr<UdpEndpoint> BoundUdp() {
  // Port 0 lets the system choose, so tests don't collide on a fixed number; callers read the
  // choice back with LocalPort().
  auto endpoint = std::make_unique<UdpEndpoint>();
  endpoint->Bind(0);
  return endpoint;
}

TEST(UdpEndpoint, EachEventHandsOutExactlyOneDatagramWithItsSender) {
  auto control = BoundUdp();
  ASSERT_EQ(control->State(), state::kOpen);
  ASSERT_GT(control->LocalPort(), 0);

  // Two peers on two loopback addresses, so a sender mix-up shows.
  struct Peer {
    // The addresses differ as well as the ports, so reporting the right port with the wrong
    // address still fails. Each element opens its own socket through the default member
    // initializer.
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
    // Braced initializers are evaluated left to right, so GetData runs before RemoteHostIP and
    // SenderPort. The sender must therefore stay readable after its datagram has been taken.
    seen.push_back(
        {control->GetData(), bytes_total, control->RemoteHostIP(), control->SenderPort()});
    EXPECT_EQ(control->GetData(), "");  // nothing comes twice
  });
  // The explicit length 6 keeps the bytes after the embedded NUL; built from the bare literal the
  // string would end at "sec". The empty entry is a valid UDP datagram and must still raise an
  // event, with a total of 0.
  const std::string sent[] = {"first", std::string("sec\0nd", 6), "", "fourth"};
  for (std::size_t i = 0; i < std::size(sent); ++i) {
    peers[i % 2].socket.SendTo(sent[i], "127.0.0.1", control->LocalPort());
  }
  // Counts events rather than bytes, because the third datagram adds an event but no data.
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == std::size(sent); }));
  for (std::size_t i = 0; i < std::size(sent); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].data, sent[i]);
    EXPECT_EQ(seen[i].bytes_total, static_cast<std::int32_t>(sent[i].size()));
    EXPECT_EQ(seen[i].address, peers[i % 2].address);
    EXPECT_EQ(seen[i].port, peers[i % 2].port);
  }
}

TEST(UdpEndpoint, AHandedOutDatagramHoldsOnlyItsOwnBytes) {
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
    // Comparing contents says nothing about the allocation behind them, so the capacity is checked
    // too. Twelve bytes may be rounded up by the string, but a receive buffer handed over whole
    // would exceed the limit.
    EXPECT_LT(d.capacity(), 1024u);
  }
}

TEST(UdpEndpoint, EveryWaitingDatagramHasAnEventOfItsOwn) {
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  std::vector<std::string> seen;
  control->OnDataArrival([&](std::int32_t) {
    // In place first, then taken; the view is empty once the datagram is taken.
    const std::string peeked(control->PeekData());
    // The peeked bytes were copied into a string first, because taking the datagram ends what
    // PeekData shows.
    EXPECT_EQ(control->GetData(), peeked);
    EXPECT_EQ(control->PeekData(), "");
    seen.push_back(peeked);
  });
  for (const char* d : {"a", "b", "c"}) peer.SendTo(d, "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(control->GetData(), "");  // nothing comes twice

  // Without a GetData in the handler the last announced datagram is still there, and only it.
  int events = 0;
  // Setting a handler must replace the earlier one. If the old one still ran, it would take "d"
  // and the GetData below would come back empty.
  control->OnDataArrival([&](std::int32_t) { ++events; });
  peer.SendTo("d", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return events == 1; }));
  EXPECT_EQ(control->GetData(), "d");
  EXPECT_EQ(control->GetData(), "");
}

TEST(UdpEndpoint, AHandlerCanEndTheRoundAndTheRestWaitsForTheNextPump) {
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  std::vector<std::string> seen;
  control->OnDataArrival([&](std::int32_t) {
    seen.push_back(control->GetData());
    control->EndReadingRound();
  });
  for (const char* d : {"a", "b", "c"}) peer.SendTo(d, "127.0.0.1", control->LocalPort());
  // Each pump reads one datagram and stops there; nothing queued is lost or reordered.
  const auto deadline = Clock::now() + 5s;
  // Pumps by hand because the limit applies to a single PumpEvents call. A pump that finds nothing
  // leaves the size unchanged, hence "at most one more" inside the loop, and the deadline turns a
  // lost datagram into a failure instead of a hang.
  while (seen.size() < 3 && Clock::now() < deadline) {
    const std::size_t before = seen.size();
    PumpEvents();
    EXPECT_LE(seen.size(), before + 1);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(UdpEndpoint, SendsToRemoteHostAndPortFromAnUnboundEndpoint) {
  RawSocket peer(AF_INET, SOCK_DGRAM);
  const int peer_port = peer.BindV4("127.0.0.2");
  UdpEndpoint control;
  control.RemoteHost("127.0.0.2");
  control.RemotePort(peer_port);
  // Eight bytes: five letters, a NUL, 0x01 and 0xff. They show that a string goes out by its
  // length and without any text conversion. With no Bind before it, this send also has to open the
  // endpoint.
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

TEST(UdpEndpoint, SendsToAnAddressFoundBeforehand) {
  RawSocket peer(AF_INET, SOCK_DGRAM);
  const int peer_port = peer.BindV4("127.0.0.2");
  sockaddr_storage found{};
  socklen_t found_length = 0;
  ASSERT_EQ(ParseHost("127.0.0.2", peer_port, SOCK_DGRAM, found, found_length), HostForm::kAddress);
  auto control = BoundUdp();
  // The name is set first to show that RemoteAddress replaces it. Were it still in use, Connect
  // would fail with host not found, as an endpoint does not look names up.
  control->RemoteHost("elsewhere.test");
  control->RemoteAddress(found, found_length);
  EXPECT_EQ(control->RemoteHost(), "");
  EXPECT_EQ(control->RemotePort(), peer_port);
  control->Connect();
  EXPECT_TRUE(control->Connected());
  control->SendData("by address");
  ASSERT_TRUE(WaitReadable(peer.fd()));
  EXPECT_EQ(peer.Receive(), "by address");
}

TEST(UdpEndpoint, NonTextValuesGoOutAsTheirTextForm) {
  RawSocket peer(AF_INET, SOCK_DGRAM);
  const int peer_port = peer.BindV4("127.0.0.1");
  auto control = BoundUdp();
  control->RemoteHost("127.0.0.1");
  control->RemotePort(peer_port);
  control->SendData(Value(42));
  ASSERT_TRUE(WaitReadable(peer.fd()));
  EXPECT_EQ(peer.Receive(), "42");
}

TEST(UdpEndpoint, LargestLoopbackDatagramArrivesWhole) {
  // 65,535 less the IPv4 and UDP headers: the most one IPv4 datagram carries.
  constexpr std::size_t kLargest = 65535 - 20 - 8;
  auto receiver = BoundUdp();
  auto sender = BoundUdp();
  std::string payload(kLargest, '\0');
  // The i * 7 term alone repeats every 256 bytes, so a block lost or doubled at that distance
  // would keep the same pattern. The i / 251 term breaks this: offset 0 holds 0, while offset 256
  // gives 1792 + 1, which is 1 modulo 256.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
  std::string got;
  receiver->OnDataArrival([&](std::int32_t) { got = receiver->GetData(); });
  sender->RemoteHost("127.0.0.1");
  sender->RemotePort(receiver->LocalPort());
  sender->SendData(payload);
  ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got.size(), payload.size());
  // Compared as a bool, so a mismatch does not print two 64 KB strings.
  EXPECT_TRUE(got == payload);
  EXPECT_EQ(receiver->SenderPort(), sender->LocalPort());

  // One byte more does not fit an IPv4 datagram: a clear error, not a silent loss.
  EXPECT_EQ(test::DescriptionOf([&] { sender->SendData(payload + "x"); }),
            socket_errors::kMessageTooLong.description);
}

TEST(UdpEndpoint, IPv6LoopbackPeerIsReportedAsIPv6) {
  RawSocket peer(AF_INET6, SOCK_DGRAM);
  if (peer.BindV6Loopback() < 0) GTEST_SKIP() << "no IPv6 loopback";
  auto control = BoundUdp();
  std::string got;
  control->OnDataArrival([&](std::int32_t) { got = control->GetData(); });
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_addr = in6addr_loopback;
  to.sin6_port = htons(static_cast<std::uint16_t>(control->LocalPort()));
  // An endpoint without IPv6 cannot be reached at ::1, so a failed send skips the test rather than
  // failing it.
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

TEST(UdpEndpoint, EventsRunOnlyInsidePumpEventsOfTheOwningThread) {
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  int events = 0;
  std::thread::id handler_thread;
  control->OnDataArrival([&](std::int32_t) {
    ++events;
    handler_thread = std::this_thread::get_id();
  });
  peer.SendTo("ping", "127.0.0.1", control->LocalPort());
  // Waits on the descriptor without pumping. The datagram is then known to be queued, so the zero
  // counts below mean that events were held back, not that nothing had arrived yet.
  ASSERT_TRUE(WaitReadable(control->PollFd()));
  EXPECT_EQ(events, 0);  // arrived, but nobody let events run yet

  std::thread other([] {
    for (int i = 0; i < 5; ++i) PumpEvents();
  });
  // Joining before the check makes sure all five foreign pumps are over and that reading the count
  // cannot race with that thread.
  other.join();
  EXPECT_EQ(events, 0);  // another thread's pump does not serve this control

  // One pump is enough, because the datagram is already waiting.
  PumpEvents();
  EXPECT_EQ(events, 1);
  EXPECT_EQ(handler_thread, std::this_thread::get_id());
}

TEST(UdpEndpoint, ThrowingHandlerIsDroppedAndLaterDatagramsStillArrive) {
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  int events = 0;
  control->OnDataArrival([&](std::int32_t) {
    ++events;
    throw Error(1, "handler failed");
  });
  peer.SendTo("one", "127.0.0.1", control->LocalPort());
  peer.SendTo("two", "127.0.0.1", control->LocalPort());
  // It is the exception that gets dropped, not the handler: the same handler must run again for
  // the second datagram, and the pump must not let the error out.
  EXPECT_NO_THROW(EXPECT_TRUE(PumpUntil([&] { return events == 2; })));
  // The handler took neither datagram, so the later one has replaced "one" as the current
  // datagram.
  EXPECT_EQ(control->GetData(), "two");
}

TEST(UdpEndpoint, IdlePumpingCostsNextToNoCpu) {
  auto control = BoundUdp();
  rusage before{};
  rusage after{};
  ::getrusage(RUSAGE_THREAD, &before);
  const auto end = Clock::now() + 1s;
  while (Clock::now() < end) PumpEvents();
  ::getrusage(RUSAGE_THREAD, &after);
  // User plus system time in microseconds; 0.15 s of user and 0.03 s of system time give 180,000.
  const auto cpu_us = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1'000'000L + r.ru_utime.tv_usec +
           r.ru_stime.tv_usec;
  };
  // The loop above has no sleep of its own, so PumpEvents itself must wait while idle. A pump that
  // returned at once would burn close to the full second, against a limit of a fifth of it.
  EXPECT_LT(cpu_us(after) - cpu_us(before), 200'000L);
}

TEST(UdpEndpointErrors, BindingAPortInUseRaisesAddressInUse) {
  auto first = BoundUdp();
  UdpEndpoint second;
  EXPECT_EQ(test::ErrorOf([&] { second.Bind(first->LocalPort()); }),
            socket_errors::kAddressInUse.number);
  EXPECT_EQ(test::DescriptionOf([&] { second.Bind(first->LocalPort()); }), "Address in use");
  // A failed Bind leaves the endpoint closed and free to try again, which the next Bind on the
  // same object relies on.
  EXPECT_EQ(second.State(), state::kClosed);

  // A port held by an IPv4-only socket is in use for the dual-stack control as well.
  RawSocket v4(AF_INET, SOCK_DGRAM);
  const int port = v4.BindV4("0.0.0.0");
  EXPECT_EQ(test::ErrorOf([&] { second.Bind(port); }), socket_errors::kAddressInUse.number);
}

TEST(UdpEndpointErrors, BadArgumentsRaiseClearErrors) {
  struct Case {
    const char* name;
    std::function<void(UdpEndpoint&)> call;
    ErrorCode expected;
  };
  // Each case has one fault, so the expected error can come from nothing else. Out-of-range ports
  // must be refused before they are narrowed to 16 bits: 65536 would become 0, which means "any
  // free port", and 70000 would become 4464, a valid port.
  const Case cases[] = {
      {"bind negative port", [](UdpEndpoint& c) { c.Bind(-1); }, socket_errors::kInvalidArgument},
      {"bind port 65536", [](UdpEndpoint& c) { c.Bind(65536); }, socket_errors::kInvalidArgument},
      {"send to port 70000",
       [](UdpEndpoint& c) {
         c.RemoteHost("127.0.0.1");
         c.RemotePort(70000);
         c.SendData("x");
       },
       socket_errors::kInvalidArgument},
      {"send to empty host",
       [](UdpEndpoint& c) {
         // The host is left unset while the port is valid, so the error has to come from the host.
         c.RemotePort(53);
         c.SendData("x");
       },
       socket_errors::kHostNotFound},
      // A name is looked up before it reaches an endpoint, which never holds the thread for one,
      // not even for a name the hosts file has.
      {"send to a host name",
       [](UdpEndpoint& c) {
         c.RemoteHost("localhost");
         c.RemotePort(53);
         c.SendData("x");
       },
       socket_errors::kHostNotFound},
      {"connect to a host name",
       [](UdpEndpoint& c) {
         c.RemoteHost("localhost");
         c.RemotePort(53);
         c.Connect();
       },
       socket_errors::kHostNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UdpEndpoint endpoint;
    test::ExpectError([&] { c.call(endpoint); }, c.expected.number, c.expected.description);
    // Holds for the failed sends and connects too: a call that would open the endpoint must not
    // leave it open when it raises.
    EXPECT_EQ(endpoint.State(), state::kClosed);
  }
}

TEST(UdpEndpoint, CloseReleasesTheEndpointAndIsSafeTwice) {
  auto endpoint = BoundUdp();
  endpoint->Close();
  EXPECT_EQ(endpoint->State(), state::kClosed);
  EXPECT_EQ(endpoint->PollFd(), -1);
  endpoint->Close();
  EXPECT_EQ(endpoint->State(), state::kClosed);
  // A pump after Close must cope with the endpoint having left it.
  PumpEvents();
  EXPECT_EQ(endpoint->State(), state::kClosed);
}

// A handler may end its own endpoint.
TEST(UdpEndpointHandlers, HandlerMayDestroyItsOwnEndpoint) {
  auto control = BoundUdp();
  RawSocket peer(AF_INET, SOCK_DGRAM);
  int events = 0;
  // The endpoint is destroyed while its own handler is still running, so the pump must not touch
  // it after the handler returns. The count goes up before the reset, while the closure and its
  // captures surely still exist.
  control->OnDataArrival([&](std::int32_t) {
    ++events;
    control.reset();
  });
  peer.SendTo("bye", "127.0.0.1", control->LocalPort());
  // A second datagram is queued so that a reading loop that carried on after the reset would have
  // something to find; the count must stay at 1.
  peer.SendTo("bye", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return events > 0; }));
  for (int i = 0; i < 5; ++i) PumpEvents();
  EXPECT_EQ(events, 1);
}

// ---- connected endpoints -------------------------------------------------------------------

// Every datagram the endpoint announces, in order.
struct Heard {
  // The handler keeps this object's address, so a Heard must stay in place and outlive the last
  // pump that can call it. Constructing one replaces the endpoint's previous handler.
  explicit Heard(UdpEndpoint& endpoint) {
    endpoint.OnDataArrival([this, &endpoint](std::int32_t) { data.push_back(endpoint.GetData()); });
  }
  std::vector<std::string> data;
};

// Waits (without pumping) until a descriptor has an error pending, such as an ICMP notice.
bool WaitForPendingError(int fd) {
  // No events are requested because poll reports POLLERR regardless. Polling also leaves the error
  // pending, so the endpoint's next call is the one that meets it.
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 5000) == 1 && (p.revents & POLLERR) != 0;
}

TEST(UdpEndpointConnected, HearsItsPeerAloneAndSendsToIt) {
  RawSocket peer(AF_INET, SOCK_DGRAM);
  const int peer_port = peer.BindV4("127.0.0.1");
  RawSocket other_port(AF_INET, SOCK_DGRAM);
  ASSERT_GT(other_port.BindV4("127.0.0.1"), 0);
  RawSocket other_address(AF_INET, SOCK_DGRAM);
  // Shares the peer's port and differs in address alone, while the other stranger differs in port
  // alone. Each half of the filter is thus tested separately.
  ASSERT_EQ(other_address.BindV4("127.0.0.2", peer_port), peer_port);
  auto control = BoundUdp();
  control->RemoteHost("127.0.0.1");
  control->RemotePort(peer_port);
  // Setting host and port just records the aim; the filter starts with Connect.
  EXPECT_FALSE(control->Connected());
  control->Connect();
  EXPECT_TRUE(control->Connected());
  Heard heard(*control);

  // The kernel drops the strangers' datagrams: they never reach the queue.
  other_port.SendTo("from another port", "127.0.0.1", control->LocalPort());
  other_address.SendTo("from another address", "127.0.0.1", control->LocalPort());
  // The real peer sends last, so a stranger's datagram let through would be queued ahead of it and
  // show up in the list.
  peer.SendTo("from the peer", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return !heard.data.empty(); }));
  for (int i = 0; i < 5; ++i) PumpEvents();
  EXPECT_EQ(heard.data, std::vector<std::string>{"from the peer"});
  EXPECT_EQ(control->SenderPort(), peer_port);

  control->SendData("to the peer");
  ASSERT_TRUE(WaitReadable(peer.fd()));
  EXPECT_EQ(peer.Receive(), "to the peer");
}

TEST(UdpEndpointConnected, FollowsANewAimAtTheNextSend) {
  RawSocket first(AF_INET, SOCK_DGRAM), second(AF_INET, SOCK_DGRAM);
  const int first_port = first.BindV4("127.0.0.1");
  const int second_port = second.BindV4("127.0.0.1");
  auto control = BoundUdp();
  control->RemoteHost("127.0.0.1");
  control->RemotePort(first_port);
  control->Connect();
  // Changing the aim makes the existing connection stale, and Connected reports that at once. The
  // next SendData connects to the new peer without another call to Connect.
  control->RemotePort(second_port);
  EXPECT_FALSE(control->Connected());
  control->SendData("to the second");
  EXPECT_TRUE(control->Connected());
  ASSERT_TRUE(WaitReadable(second.fd()));
  EXPECT_EQ(second.Receive(), "to the second");

  Heard heard(*control);
  // The old peer sends first; if the socket still accepted it, its datagram would be heard before
  // the second one.
  first.SendTo("from the first", "127.0.0.1", control->LocalPort());
  second.SendTo("from the second", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return !heard.data.empty(); }));
  for (int i = 0; i < 5; ++i) PumpEvents();
  EXPECT_EQ(heard.data, std::vector<std::string>{"from the second"});
}

TEST(UdpEndpointConnected, AnIcmpNoticeNeitherRaisesNorHidesWhatFollows) {
  // A port that nobody holds: what is sent there comes back as an ICMP port unreachable, which
  // a connected socket reports on its next read or send.
  int port = 0;
  {
    // Binding and then closing gives a port number that was free a moment ago and now has no
    // holder.
    RawSocket gone(AF_INET, SOCK_DGRAM);
    port = gone.BindV4("127.0.0.1");
  }
  auto control = BoundUdp();
  control->RemoteHost("127.0.0.1");
  control->RemotePort(port);
  control->Connect();
  control->SendData("to nobody");
  ASSERT_TRUE(WaitForPendingError(control->PollFd()));
  // The pending notice belongs to the earlier datagram, so this send must get past it without
  // raising. No value from ErrorOf means that nothing was raised.
  EXPECT_EQ(test::ErrorOf([&] { control->SendData("to nobody again"); }), std::nullopt);
  // A fresh notice shows that the second datagram really went out, and was not swallowed along
  // with the first error.
  ASSERT_TRUE(WaitForPendingError(control->PollFd()));

  // Somebody takes the port and answers: the notice ahead of the datagram is read past.
  RawSocket late(AF_INET, SOCK_DGRAM);
  // It has to be the same port, since the connected endpoint hears nobody else.
  ASSERT_EQ(late.BindV4("127.0.0.1", port), port);
  Heard heard(*control);
  late.SendTo("late reply", "127.0.0.1", control->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return !heard.data.empty(); }));
  EXPECT_EQ(heard.data, std::vector<std::string>{"late reply"});
  EXPECT_EQ(control->State(), state::kOpen);
}

TEST(UdpEndpoint, DiscardQueuedDropsWhatWaitsAndNothingThatComesAfter) {
  struct Case {
    const char* what;
    int waiting;
  };
  // 25,000 small datagrams overflow even the enlarged queue; what it kept is dropped all the same.
  const Case cases[] = {{"nothing waits", 0}, {"a few wait", 5}, {"the queue is full", 25000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new endpoint for each case, so no datagram or handler carries over.
    auto control = BoundUdp();
    RawSocket peer(AF_INET, SOCK_DGRAM);
    Heard heard(*control);
    for (int i = 0; i < c.waiting; ++i) peer.SendTo("stale", "127.0.0.1", control->LocalPort());
    const std::size_t dropped = control->DiscardQueued();
    // The small counts are exact, as loopback has queued the datagrams by the time the sends
    // finish. For the overflowing case the kernel decides how many fit, so there are only bounds.
    if (c.waiting <= 5) {
      EXPECT_EQ(dropped, static_cast<std::size_t>(c.waiting));
    } else {
      EXPECT_GT(dropped, 1000u);
      EXPECT_LE(dropped, static_cast<std::size_t>(c.waiting));
    }
    EXPECT_EQ(control->DiscardQueued(), 0u);
    // Dropped datagrams must not be announced later either, so the pumps here have to stay silent.
    for (int i = 0; i < 3; ++i) PumpEvents();
    EXPECT_TRUE(heard.data.empty());

    peer.SendTo("fresh", "127.0.0.1", control->LocalPort());
    ASSERT_TRUE(PumpUntil([&] { return !heard.data.empty(); }));
    EXPECT_EQ(heard.data, std::vector<std::string>{"fresh"});
  }
}

// ---- lifetime -----------------------------------------------------------------------------

// A thread's thread_local objects go before the static ones, so a static control outlives the
// thread_local storage of its thread; it must still be able to leave its pump safely at exit.
TEST(UdpEndpointLifetimeDeathTest, StaticEndpointIsDestroyedSafelyAtExit) {
  // The block runs in a child process, so the exit does not end the test run. A crash while the
  // static endpoint is being destroyed would end the child by a signal instead of code 0. The pump
  // before the exit makes sure the endpoint has been served by its thread's pump.
  EXPECT_EXIT(
      {
        static UdpEndpoint control;
        control.Bind(0);
        PumpEvents();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace corvane::transport
