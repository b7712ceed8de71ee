// What a crowd of idle connections on the thread costs a query: the round trip of one Query on a
// thread that also holds thousands of connected Telnet objects, beside the same Query on a thread
// that holds nothing else. The connections go to a loopback server in a child process, so the
// server's half of every connection is neither in this process's descriptor table nor on its CPU.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "corvane/resolver/ns_lookup.h"
#include "corvane/telnet/telnet.h"
#include "fixtures/dns_responder.h"
#include "fixtures/tcp_servers.h"

namespace {

using corvane::NSLookup;
using corvane::Telnet;
using corvane::test::DnsResponder;
using corvane::test::ScriptedReply;
namespace dns = corvane::test::dns;

constexpr const char* kName = "www.corvane.test";
constexpr const char* kLoopback = "127.0.0.1";
// Descriptors beyond the crowd: the resolver, the responder, the benchmark library, the shell's.
constexpr rlim_t kSpareDescriptors = 256;

DnsResponder AnsweringServer() {
  return DnsResponder([](std::string_view query) {
    dns::Sections s;
    s.answer.push_back(dns::ARecord(dns::kQuestionName, "192.0.2.1"));
    return std::vector<ScriptedReply>{{dns::AnswerTo(query, s)}};
  });
}

// Lets this process (and the child it forks) hold `descriptors` open files; false when the hard
// limit does not allow it.
bool AllowDescriptors(rlim_t descriptors) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= descriptors) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < descriptors) return false;
  limit.rlim_cur = descriptors;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A listening socket on a loopback port below 32768 (Telnet's Port is a signed 16-bit number);
// -1 when none is free.
int ListenOnFreePort(std::uint16_t& port) {
  std::mt19937 draw(std::random_device{}());
  std::uniform_int_distribution<int> in_range(corvane::test::kFirstFreePort,
                                              corvane::test::kLastFreePort);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(in_range(draw)));
    ::inet_pton(AF_INET, kLoopback, &address.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd, 4096) == 0) {
      port = ntohs(address.sin_port);
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

// The child's whole life: accept every connection, drop what arrives, close what the client
// closes, and leave when the parent closes `stop` (or dies). System calls only, no allocation,
// since the parent may have threads when it forks.
[[noreturn]] void ServeCrowd(int listener, int stop) {
  const int poller = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event watch{};
  watch.events = EPOLLIN;
  watch.data.fd = listener;
  ::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &watch);
  watch.data.fd = stop;
  ::epoll_ctl(poller, EPOLL_CTL_ADD, stop, &watch);
  epoll_event ready[256];
  char sink[4096];
  for (;;) {
    const int n = ::epoll_wait(poller, ready, 256, -1);
    for (int i = 0; i < n; ++i) {
      const int fd = ready[i].data.fd;
      if (fd == stop) ::_exit(0);
      if (fd == listener) {
        for (int peer; (peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
          watch.data.fd = peer;
          ::epoll_ctl(poller, EPOLL_CTL_ADD, peer, &watch);
        }
        continue;
      }
      if (::recv(fd, sink, sizeof sink, 0) <= 0) ::close(fd);
    }
  }
}

// A loopback TCP server in a child process that holds every connection made to it.
class CrowdServer {
 public:
  CrowdServer() {
    const int listener = ListenOnFreePort(port_);
    int stop[2];
    if (listener < 0 || ::pipe2(stop, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(stop[1]);
      ServeCrowd(listener, stop[0]);
    }
    ::close(listener);
    ::close(stop[0]);
    stop_ = stop[1];
  }
  ~CrowdServer() {
    if (child_ <= 0) return;
    ::close(stop_);
    ::waitpid(child_, nullptr, 0);
  }
  CrowdServer(const CrowdServer&) = delete;
  CrowdServer& operator=(const CrowdServer&) = delete;

  bool running() const noexcept { return child_ > 0; }
  std::uint16_t port() const noexcept { return port_; }

 private:
  pid_t child_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
};

std::unique_ptr<NSLookup> Resolver(const DnsResponder& server) {
  auto ns = std::make_unique<NSLookup>();
  ns->Server(DnsResponder::kAddress);
  ns->ServerPort(server.Port());
  return ns;
}

double Median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The argument is the size of the crowd. The queries of the crowded thread and those of a thread
// with nothing else on it take turns in blocks, against the same responder, so both medians come
// from the same stretch of time.
void BM_QueryBesideIdleConnections(benchmark::State& state) {
  constexpr int kBlock = 100;
  const auto crowd_size = static_cast<std::size_t>(state.range(0));
  if (!AllowDescriptors(crowd_size + kSpareDescriptors)) {
    state.SkipWithError("the descriptor limit is below the crowd");
    return;
  }
  CrowdServer crowd_server;  // forked before any thread of ours starts
  if (!crowd_server.running()) {
    state.SkipWithError("the crowd's server could not start");
    return;
  }
  DnsResponder server = AnsweringServer();

  std::vector<std::unique_ptr<Telnet>> crowd;
  crowd.reserve(crowd_size);
  try {
    for (std::size_t i = 0; i < crowd_size; ++i) {
      auto t = std::make_unique<Telnet>();
      t->Timeout(5);
      t->Connect(kLoopback, static_cast<std::int32_t>(crowd_server.port()));
      crowd.push_back(std::move(t));
    }
  } catch (const corvane::Error& e) {
    state.SkipWithError(("connecting the crowd: " + e.description()).c_str());
    return;
  }

  using Clock = std::chrono::steady_clock;
  auto block = [](NSLookup& ns, std::vector<double>& times) {
    for (int i = 0; i < kBlock; ++i) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(ns.Query(kName));
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  };

  // The lone resolver lives on a thread of its own and runs a block whenever it is given a turn.
  std::vector<double> alone_us, crowded_us;
  std::binary_semaphore lone_turn(0), lone_done(0);
  bool finished = false;
  std::thread lone([&] {
    const auto ns = Resolver(server);
    for (;;) {
      lone_turn.acquire();
      if (finished) return;
      block(*ns, alone_us);
      lone_done.release();
    }
  });
  const auto ns = Resolver(server);
  for (auto _ : state) {
    block(*ns, crowded_us);
    lone_turn.release();
    lone_done.acquire();
  }
  finished = true;
  lone_turn.release();
  lone.join();

  const double alone = Median(alone_us), crowded = Median(crowded_us);
  state.counters["sources"] = static_cast<double>(crowd.size());
  state.counters["alone_median_us"] = alone;
  state.counters["crowded_median_us"] = crowded;
  state.counters["median_ratio"] = crowded / alone;
}
BENCHMARK(BM_QueryBesideIdleConnections)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
