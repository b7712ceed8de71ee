#include "corvane/transport/internal/host_lookup.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "corvane/automation/event_pump.h"
#include "corvane/automation/internal/clock.h"
#include "corvane/automation/internal/wait.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/udp_endpoint.h"
#include "fixtures/own_network.h"
#include "support/allocation_counter.h"
#include "support/sockets.h"

namespace corvane::transport {
namespace {

using namespace std::chrono_literals;

// Lets this thread's events run until `lookup` is no longer pending or `limit` seconds have
// passed since `since`; the lookup's state then. The library's own waits share a caller's
// Timeout, so this plain one lives with the tests.
LookupState AwaitLookup(HostLookup& lookup, const automation::Stopwatch& since,
                        std::int32_t limit) {
  automation::WaitWithin(since, limit,
                         [&lookup] { return lookup.State() != LookupState::kPending; });
  return lookup.State();
}
using Clock = std::chrono::steady_clock;
using test::NameServer;
using test::RunInOwnNetwork;

// The names of these tests' own network: two from the hosts file, every other one asked of the
// test's name server.
constexpr std::string_view kHosts = "127.0.0.3 near.test\n::1 six.test\n";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lets events run for a while, for what finishes on other threads meanwhile.
void PumpFor(Clock::duration how_long) {
  const auto end = Clock::now() + how_long;
  while (Clock::now() < end) PumpEvents();
}

TEST(HostLookup, LiteralAddressesSettleAtOnceWithoutAThreadOrAnAllocation) {
  struct Case {
    const char* host;
    int family;
    const char* text;
    bool in_place;  // a form parsed without any call into the system's resolver library
  };
  const Case cases[] = {
      {"127.0.0.1", AF_INET, "127.0.0.1", true},
      {"::1", AF_INET6, "::1", true},
      {"::ffff:127.0.0.2", AF_INET6, "127.0.0.2", true},
      {"2001:db8::17", AF_INET6, "2001:db8::17", true},
      {"127.1", AF_INET, "127.0.0.1", false},  // the short form the system also reads
      {"0x7f000001", AF_INET, "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    HostLookup lookup;
    const std::uint64_t before = test::AllocationCount();
    lookup.Start(c.host, 4321, SOCK_STREAM);
    const std::uint64_t allocations = test::AllocationCount() - before;
    // Settled by Start itself: nothing for the pump to watch, no thread to hear from.
    ASSERT_EQ(lookup.State(), LookupState::kResolved);
    EXPECT_EQ(lookup.PollFd(), -1);
    EXPECT_EQ(lookup.Address().ss_family, c.family);
    EXPECT_EQ(AddressText(lookup.Address()), c.text);
    EXPECT_EQ(AddressPort(lookup.Address()), 4321);
    if (c.in_place) {
      EXPECT_EQ(allocations, 0u);
    }
  }
}

TEST(HostLookup, HostsThatCanNeverResolveAreNotFoundAtOnce) {
  struct Case {
    std::string host;
    std::int32_t port;
  };
  const Case cases[] = {
      {"", 23}, {std::string("127.0.0.1\0x", 11), 23}, {"127.0.0.1", -1}, {"127.0.0.1", 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
    HostLookup lookup;
    lookup.Start(c.host, c.port, SOCK_DGRAM);
    EXPECT_EQ(lookup.State(), LookupState::kNotFound);
    EXPECT_EQ(lookup.PollFd(), -1);
  }
}

TEST(HostLookupNames, ANameSettlesInsideThePumpOfItsOwnThread) {
  if (!RunInOwnNetwork(kHosts)) return;
  struct Case {
    const char* host;
    int family;
    const char* text;
  };
  for (const Case& c :
       {Case{"near.test", AF_INET, "127.0.0.3"}, Case{"six.test", AF_INET6, "::1"}}) {
    SCOPED_TRACE(c.host);
    HostLookup lookup;
    int settled = 0;
    bool on_this_thread = false;
    lookup.OnSettled([&, owner = std::this_thread::get_id()] {
      ++settled;
      on_this_thread = std::this_thread::get_id() == owner;
    });
    lookup.Start(c.host, 43, SOCK_STREAM);
    EXPECT_EQ(lookup.State(), LookupState::kPending);
    EXPECT_GE(lookup.PollFd(), 0);
    EXPECT_EQ(AwaitLookup(lookup, automation::Stopwatch(), 5), LookupState::kResolved);
    EXPECT_EQ(settled, 1);
    EXPECT_TRUE(on_this_thread);
    EXPECT_EQ(lookup.Address().ss_family, c.family);
    EXPECT_EQ(AddressText(lookup.Address()), c.text);
    EXPECT_EQ(AddressPort(lookup.Address()), 43);
    EXPECT_EQ(lookup.PollFd(), -1);  // nothing left to watch
  }
}

TEST(HostLookupNames, ANameTheNameServerDoesNotKnowIsNotFound) {
  if (!RunInOwnNetwork(kHosts)) return;
  NameServer server(0ms);
  HostLookup lookup;
  const auto start = Clock::now();
  lookup.Start("absent.test", 43, SOCK_STREAM);
  EXPECT_EQ(AwaitLookup(lookup, automation::Stopwatch(), 5), LookupState::kNotFound);
  EXPECT_LT(SecondsSince(start), 2.0);  // the answer ended the wait, not the limit
}

TEST(HostLookupNames, AWaitEndsOnTimeWhileTheNameServerIsSilentAndEventsRunMeanwhile) {
  if (!RunInOwnNetwork(kHosts)) return;
  NameServer silent(std::nullopt);
  UdpEndpoint endpoint;
  endpoint.Bind(0);
  int arrivals = 0;
  endpoint.OnDataArrival([&](std::int32_t) { ++arrivals; });
  test::RawSocket peer(AF_INET, SOCK_DGRAM);
  peer.SendTo("during the wait", "127.0.0.1", endpoint.LocalPort());

  HostLookup lookup;
  lookup.Start("slow.test", 43, SOCK_STREAM);
  const auto start = Clock::now();
  EXPECT_EQ(AwaitLookup(lookup, automation::Stopwatch(), 1), LookupState::kPending);
  const double taken = SecondsSince(start);
  EXPECT_GE(taken, 1.0);
  EXPECT_LT(taken, 2.0);
  EXPECT_EQ(arrivals, 1);                     // the datagram's event ran inside the wait
  EXPECT_TRUE(silent.WaitForQueries(1, 5s));  // the question did go out

  lookup.Abandon();
  EXPECT_EQ(lookup.State(), LookupState::kIdle);
  EXPECT_EQ(lookup.PollFd(), -1);
}

TEST(HostLookupNames, AnAbandonedLookupEndsOnItsOwnAndNeverReachesItsObject) {
  if (!RunInOwnNetwork(kHosts)) return;
  // Answers come late, after the lookups that asked have been given up.
  NameServer late(300ms);
  HostLookup lookup;
  int settled = 0;
  lookup.OnSettled([&] { ++settled; });
  lookup.Start("late.test", 43, SOCK_STREAM);
  // A new lookup abandons the one under way.
  lookup.Start("near.test", 43, SOCK_STREAM);
  {
    HostLookup destroyed;
    destroyed.Start("late-too.test", 43, SOCK_STREAM);
  }
  EXPECT_EQ(AwaitLookup(lookup, automation::Stopwatch(), 5), LookupState::kResolved);
  // Both abandoned names are answered (one question for each family), their threads end and free
  // what they held; their ends must reach neither object.
  ASSERT_TRUE(late.WaitForQueries(4, 5s));
  PumpFor(500ms);
  EXPECT_EQ(settled, 1);
  EXPECT_EQ(lookup.State(), LookupState::kResolved);
  EXPECT_EQ(AddressText(lookup.Address()), "127.0.0.3");
}

}  // namespace
}  // namespace corvane::transport
