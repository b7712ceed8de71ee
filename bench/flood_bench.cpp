// What a burst of junk costs a waiting resolver: before each real answer the server's side sends
// 1,000 datagrams that must be dropped (another identifier, another port, cut short, pointer
// loops, counts far past the data, random bytes). Those from another port never reach the
// resolver, whose socket is connected to the server: the kernel drops them. Reports the resolver
// thread's CPU time per datagram of the burst, and how many real answers were taken, beside a
// bare recvfrom client on an unconnected socket that drops the same flood by identifier.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/dns_responder.h"

namespace {

using corvane::NSLookup;
using corvane::test::DnsResponder;
using corvane::test::ScriptedReply;
namespace dns = corvane::test::dns;

constexpr const char* kName = "www.corvane.test";
constexpr int kJunkPerAnswer = 1000;

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

dns::Sections OneAddress() {
  dns::Sections s;
  s.answer.push_back(dns::ARecord(dns::kQuestionName, "192.0.2.1"));
  return s;
}

DnsResponder FloodingServer(int junk) {
  auto seed = std::make_shared<std::uint32_t>(1234);
  return DnsResponder([seed, junk](std::string_view query) {
    return corvane::test::JunkThenAnswer(query, dns::AnswerTo(query, OneAddress()), junk,
                                         (*seed)++);
  });
}

// CPU of the resolver's thread per dropped datagram: a query behind a flood, less a query
// without one. Counts the real answers taken.
void BM_ResolverUnderFlood(benchmark::State& state) {
  DnsResponder quiet = FloodingServer(0);
  DnsResponder flooding = FloodingServer(kJunkPerAnswer);
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.Timeout(2);
  double flood_cpu = 0, quiet_cpu = 0;
  std::int64_t taken = 0, lost = 0;
  for (auto _ : state) {
    ns.ServerPort(quiet.Port());
    double before = ThreadCpuSeconds();
    ns.Query(kName);
    quiet_cpu += ThreadCpuSeconds() - before;

    ns.ServerPort(flooding.Port());
    before = ThreadCpuSeconds();
    try {
      ns.Query(kName);
      ++taken;
    } catch (const corvane::Error&) {
      ++lost;  // the real answer was pushed out of the socket's buffer
    }
    flood_cpu += ThreadCpuSeconds() - before;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpu_us_per_junk"] = (flood_cpu - quiet_cpu) / n / kJunkPerAnswer * 1e6;
  state.counters["answers_taken"] = static_cast<double>(taken);
  state.counters["answers_lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_ResolverUnderFlood)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same flood read by a bare blocking client that keeps the datagram with its identifier.
void BM_RawClientUnderFlood(benchmark::State& state) {
  DnsResponder flooding = FloodingServer(kJunkPerAnswer);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(flooding.Port());
  ::inet_pton(AF_INET, DnsResponder::kAddress, &server.sin_addr);
  timeval two_seconds{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &two_seconds, sizeof two_seconds);
  std::vector<char> buffer(65536);
  std::uint16_t id = 0;
  std::int64_t taken = 0, lost = 0;
  for (auto _ : state) {
    ++id;
    const std::string query = dns::Header(id, dns::kFlagRD, 1, 0, 0, 0) + dns::Question(kName, 1);
    ::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&server),
             sizeof server);
    bool found = false;
    for (;;) {
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n < 0) break;
      if (from.sin_port == server.sin_port && n > 12 &&
          dns::IdOf(std::string_view(buffer.data(), 2)) == id &&
          static_cast<std::size_t>(n) == query.size() + 16 &&
          (static_cast<unsigned char>(buffer[2]) & 0x80) != 0) {
        found = true;
        break;
      }
    }
    found ? ++taken : ++lost;
  }
  ::close(fd);
  state.counters["answers_taken"] = static_cast<double>(taken);
  state.counters["answers_lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_RawClientUnderFlood)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
