// What a resolver query costs: the CPU time of a wait that runs into its timeout, and the round
// trip of one query beside a plain blocking UDP client doing the same exchange with the same
// loopback server. The resolver sends every query from a socket of its own, bound to a freshly
// drawn port and connected to the server; the raw client keeps one connected socket throughout.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/dns_responder.h"

namespace {

using corvane::NSLookup;
using corvane::test::DnsResponder;
using corvane::test::ScriptedReply;
namespace dns = corvane::test::dns;

constexpr const char* kName = "www.corvane.test";

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A loopback server that answers every query at once with one address.
DnsResponder AnsweringServer() {
  return DnsResponder([](std::string_view query) {
    dns::Sections s;
    s.answer.push_back(dns::ARecord(dns::kQuestionName, "192.0.2.1"));
    return std::vector<ScriptedReply>{{dns::AnswerTo(query, s)}};
  });
}

// A plain blocking client: one connected UDP socket, send, then wait in recv.
// The datagram the resolver sends for kName, A, IN with recursion desired, composed through the
// public message classes.
std::string Query(std::uint16_t id) {
  corvane::NS_MessageHeader header;
  header.ID(id);
  header.RD(1);
  header.QDCOUNT(1);
  corvane::NS_Question question;
  question.QNAME(kName);
  question.QTYPE(1);
  question.QCLASS(1);
  std::string wire;
  header.AppendRaw(wire);
  question.AppendRaw(wire);
  return wire;
}

class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    ::inet_pton(AF_INET, DnsResponder::kAddress, &server.sin_addr);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
      throw std::runtime_error("raw client: cannot reach the server");
    }
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // The same datagram the resolver sends, and the answer to it.
  std::string Exchange() {
    id_ = static_cast<std::uint16_t>((id_ + 1) & 0x7FFF);
    const std::string query = Query(id_);
    ::send(fd_, query.data(), query.size(), 0);
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n >= 2 &&
          dns::IdOf(std::string_view(buffer_.data(), static_cast<std::size_t>(n))) == id_) {
        return std::string(buffer_.data(), static_cast<std::size_t>(n));
      }
    }
  }

 private:
  int fd_;
  std::uint16_t id_ = 1000;
  std::vector<char> buffer_ = std::vector<char>(65536);
};

// A 5-second query against a server that never answers: the wait lets events run without a
// busy loop, so the CPU time stays a small fraction of the wait.
void BM_TimeoutWaitCpu(benchmark::State& state) {
  // Bound and never read: datagrams sent to it just vanish.
  const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, DnsResponder::kAddress, &address.sin_addr);
  socklen_t length = sizeof address;
  ::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);

  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(ntohs(address.sin_port));
  ns.Timeout(5);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu_before = CpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    try {
      ns.Query(kName);
    } catch (const corvane::Error&) {
      // "Timeout expired.", as expected
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    cpu += CpuSeconds() - cpu_before;
  }
  ::close(silent);
  const auto n = static_cast<double>(state.iterations());
  state.counters["wait_s"] = wall / n;
  state.counters["cpu_s"] = cpu / n;
  state.counters["cpu_share"] = cpu / wall;
}
BENCHMARK(BM_TimeoutWaitCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_QueryRoundTrip(benchmark::State& state) {
  DnsResponder server = AnsweringServer();
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(server.Port());
  for (auto _ : state) benchmark::DoNotOptimize(ns.Query(kName));
}
BENCHMARK(BM_QueryRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RawUdpRoundTrip(benchmark::State& state) {
  DnsResponder server = AnsweringServer();
  RawClient client(server.Port());
  for (auto _ : state) benchmark::DoNotOptimize(client.Exchange());
}
BENCHMARK(BM_RawUdpRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both clients against one server, taking turns in blocks, so each ratio comes from one run
// under the same conditions. Counters: the median round trip of each, the CPU time of the whole
// process (the responder's thread included, the same for both) per query, and the share of
// queries that went out from another port than the query before (1: a fresh port every time).
void BM_QueryVersusRaw(benchmark::State& state) {
  constexpr int kBlock = 100;
  DnsResponder server = AnsweringServer();
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(server.Port());
  RawClient client(server.Port());
  using Clock = std::chrono::steady_clock;
  std::vector<double> query_us, raw_us;
  double query_cpu = 0, raw_cpu = 0;
  std::int32_t last_port = ns.LocalPort();
  std::int64_t port_changes = 0;
  // `after` runs outside the timed exchange.
  auto block = [](auto&& exchange, auto&& after, std::vector<double>& times, double& cpu) {
    const double cpu_before = CpuSeconds();
    for (int i = 0; i < kBlock; ++i) {
      const auto t0 = Clock::now();
      exchange();
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      after();
    }
    cpu += CpuSeconds() - cpu_before;
  };
  auto note_port = [&] {
    port_changes += ns.LocalPort() != last_port;
    last_port = ns.LocalPort();
  };
  for (auto _ : state) {
    block([&] { benchmark::DoNotOptimize(ns.Query(kName)); }, note_port, query_us, query_cpu);
    block([&] { benchmark::DoNotOptimize(client.Exchange()); }, [] {}, raw_us, raw_cpu);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double queries = static_cast<double>(query_us.size());
  const double query_median = median(query_us), raw_median = median(raw_us);
  state.counters["query_median_us"] = query_median;
  state.counters["raw_median_us"] = raw_median;
  state.counters["median_ratio"] = query_median / raw_median;
  state.counters["query_cpu_us"] = query_cpu * 1e6 / queries;
  state.counters["raw_cpu_us"] = raw_cpu * 1e6 / queries;
  state.counters["cpu_ratio"] = query_cpu / raw_cpu;
  state.counters["fresh_port_share"] = static_cast<double>(port_changes) / queries;
}
BENCHMARK(BM_QueryVersusRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
