// Receiving through Telnet on loopback beside plain readers of the same stream (a raw blocking
// socket, socat), and WaitForText for a marker at the end of a long stream.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/telnet/telnet.h"
#include "fixtures/tcp_servers.h"

extern char** environ;

namespace {

using corvane::Telnet;
using corvane::test::Peer;
using corvane::test::Session;
using corvane::test::TcpServer;

constexpr std::size_t kMegabyte = std::size_t{1} << 20;
constexpr std::size_t kGigabyte = std::size_t{1} << 30;
constexpr const char* kMarker = "<<END-OF-STREAM>>";

// Sends `total` bytes of filler from one shared megabyte, then `tail`; closes unless `hold`.
Session Blast(std::size_t total, std::string tail = "", bool hold = false) {
  auto block = std::make_shared<const std::string>(kMegabyte, 'x');
  return [=](Peer& peer) {
    for (std::size_t sent = 0; sent < total; sent += block->size()) {
      peer.Send(std::string_view(*block).substr(0, total - sent));
    }
    peer.Send(tail);
    if (hold) peer.WaitForClose();
  };
}

void Connect(Telnet& t, const TcpServer& server) {
  t.Timeout(5);
  t.Connect(server.address(), static_cast<std::int32_t>(server.port()));
}

void Report(benchmark::State& state, std::size_t bytes_per_iteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
}

// A host loop that lets events run and takes what arrived, as an application reading a long
// stream would: the received text stays small.
void BM_TelnetReceiveDraining(benchmark::State& state) {
  for (auto _ : state) {
    TcpServer server(Blast(kGigabyte));
    Telnet t;
    Connect(t, server);
    std::size_t got = 0;
    while (t.ConnectionOpen()) {
      corvane::PumpEvents();
      got += t.Received().size();
    }
    got += t.Received().size();
    if (got != kGigabyte) state.SkipWithError("short stream");
  }
  Report(state, kGigabyte);
}

// Wait() until the peer closes, then one Received of the whole stream (the argument, in MB):
// appending to the received text must stay amortised linear, so the rate does not fall with
// the size.
void BM_TelnetReceiveWholeWithWait(benchmark::State& state) {
  const std::size_t total = static_cast<std::size_t>(state.range(0)) * kMegabyte;
  for (auto _ : state) {
    TcpServer server(Blast(total));
    Telnet t;
    Connect(t, server);
    t.Wait();
    if (t.Received().size() != total) state.SkipWithError("short stream");
  }
  Report(state, total);
}

// The floor: a blocking socket read into one buffer and dropped.
void BM_RawSocketReader(benchmark::State& state) {
  std::vector<char> buffer(256 * 1024);
  for (auto _ : state) {
    TcpServer server(Blast(kGigabyte));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(server.port());
    inet_pton(AF_INET, server.address().c_str(), &sa.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      state.SkipWithError("connect");
      close(fd);
      break;
    }
    std::size_t got = 0;
    for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
      got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got != kGigabyte) state.SkipWithError("short stream");
  }
  Report(state, kGigabyte);
}

// socat copying the stream to /dev/null; the time includes starting the process.
void BM_Socat(benchmark::State& state) {
  for (auto _ : state) {
    TcpServer server(Blast(kGigabyte));
    std::string target = "TCP:" + server.address() + ":" + std::to_string(server.port());
    std::vector<char*> argv = {const_cast<char*>("socat"), const_cast<char*>("-u"), target.data(),
                               const_cast<char*>("/dev/null"), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("socat could not be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("socat failed");
  }
  Report(state, kGigabyte);
}

// WaitForText for a marker that comes after the argument's megabytes; the connection stays
// open, so only finding the marker ends the wait. Searching only new text keeps this linear.
void BM_TelnetWaitForTextAtEnd(benchmark::State& state) {
  const std::size_t total = static_cast<std::size_t>(state.range(0)) * kMegabyte;
  for (auto _ : state) {
    TcpServer server(Blast(total, kMarker, true));
    Telnet t;
    Connect(t, server);
    t.WaitForText(kMarker, 300);
    if (t.Received().size() != total + std::string(kMarker).size()) {
      state.SkipWithError("marker not found");
    }
  }
  Report(state, total);
}

BENCHMARK(BM_TelnetReceiveDraining)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TelnetReceiveWholeWithWait)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Arg(100)
    ->Arg(1024);
BENCHMARK(BM_RawSocketReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Socat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TelnetWaitForTextAtEnd)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Arg(25)
    ->Arg(100);

}  // namespace

BENCHMARK_MAIN();
