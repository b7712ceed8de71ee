// Corvane's rows of the bulk benchmark: every name of a list asked for its A records, and each
// answer's addresses read and checked against the address the name stands for. Three ways:
//
//   bulk      the bulk resolver, a window of questions in flight on this thread, its results
//             taken as they finish, as c-ares hands them out (--ordered 1: in input order)
//   nslookup  one blocking NSLookup, one name after another
//   raw       a plain blocking UDP client, one connected socket, the same datagrams; its answers
//             are read by the same decoder, so the row shows what the transport costs
//
//   bulk_bench --mode MODE --server 127.0.0.1 --port PORT --names FILE [--window 100]
//              [--tries 3] [--timeout-ms 1000] [--edns 1232] [--ordered 0] [--sockets N]
//              [--per-socket N] [--socket-lifetime-ms MS]
//
// Prints one JSON object (names, answered, unanswered, wrong, retries, wall and CPU seconds of
// the process over the questions alone), the same fields as the peers print. scripts/bench-bulk
// runs it beside them against one Knot server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/message_decoder.h"
#include "corvane/resolver/ns_lookup.h"
#include "peers/bulk_names.h"

namespace {

struct Settings {
  std::string mode, server, names_file;
  std::uint16_t port = 0;
  std::size_t window = 100;
  int tries = 3;
  int timeout_ms = 1000;
  std::uint16_t edns = 1232;
  bool ordered = false;
  std::size_t sockets = 0;  // sockets per server; 0: the resolver's default
  // Queries per socket and a socket's lifetime; -1: the resolver's defaults.
  long per_socket = -1;
  int socket_lifetime_ms = -1;
};

struct Tally {
  std::string row;
  std::size_t names = 0, answered = 0, unanswered = 0, wrong = 0, retries = 0;
  double wall_s = 0, cpu_s = 0, system_s = 0;
};

// The process's CPU time so far, and the part of it spent in the kernel.
struct Cpu {
  double total, system;
};

Cpu CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_stime)};
}

// The names to ask, and beside each the address text its answer must hold (made before the
// clock starts, as c-ares's row compares binary addresses made beforehand).
struct Work {
  std::vector<std::string> names, expected;
};

std::string ExpectedText(const std::string& name) {
  const long number = bulk_name_number(name.c_str());
  if (number < 0) return {};
  const std::uint32_t address = bulk_expected(number);
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

Work ReadWork(const std::string& path) {
  bulk_names list{};
  if (bulk_names_read(path.c_str(), &list) != 0) throw std::runtime_error("cannot read " + path);
  Work work;
  work.names.assign(list.names, list.names + list.count);
  bulk_names_free(&list);
  for (const std::string& name : work.names) work.expected.push_back(ExpectedText(name));
  return work;
}

// Counts one answer, its addresses read as NSLookup's simple mode gives them.
void Check(Tally& tally, const std::string& expected, const std::string& addresses) {
  if (addresses == expected) {
    ++tally.answered;
  } else {
    ++tally.wrong;
  }
}

void CheckMessage(Tally& tally, const std::string& expected, std::string_view message) {
  try {
    Check(tally, expected, corvane::DecodeSimpleResult(message));
  } catch (const corvane::Error&) {
    ++tally.wrong;
  }
}

void RunBulk(const Settings& settings, const Work& work, Tally& tally) {
  using corvane::resolver::BulkResult;
  corvane::resolver::BulkOptions options;
  options.servers = {{settings.server, settings.port}};
  options.window = settings.window;
  options.tries = settings.tries;
  options.first_timeout_ms = settings.timeout_ms;
  options.edns_buffer_size = settings.edns;
  options.ordered = settings.ordered;
  if (settings.sockets) options.sockets_per_server = settings.sockets;
  if (settings.per_socket >= 0)
    options.queries_per_socket = static_cast<std::size_t>(settings.per_socket);
  if (settings.socket_lifetime_ms >= 0) options.socket_lifetime_ms = settings.socket_lifetime_ms;
  corvane::resolver::BulkResolver bulk(options);
  tally.row = "Corvane bulk resolver, " + std::to_string(settings.window) +
              " in flight, one thread" + (settings.ordered ? ", in input order" : "");
  auto take = [&] {
    while (auto result = bulk.Take()) {
      tally.retries += static_cast<std::size_t>(result->tries > 1 ? result->tries - 1 : 0);
      if (result->outcome == BulkResult::Outcome::kAnswer) {
        CheckMessage(tally, work.expected[result->index], result->message);
      } else {
        ++tally.unanswered;
      }
    }
  };
  for (const std::string& name : work.names) {
    while (!bulk.HasRoom()) {
      bulk.Pump();
      take();
    }
    bulk.Submit({name});
    take();
  }
  while (!bulk.Idle()) {
    bulk.Pump();
    take();
  }
}

void RunNSLookup(const Settings& settings, const Work& work, Tally& tally) {
  corvane::NSLookup ns;
  ns.Server(settings.server);
  ns.ServerPort(settings.port);
  // Whole seconds only: the nearest the property allows to the others' first wait.
  ns.Timeout(static_cast<std::int16_t>((settings.timeout_ms + 999) / 1000));
  ns.EdnsBufferSize(static_cast<std::int32_t>(settings.edns));
  tally.row = "NSLookup, blocking, one name at a time";
  for (std::size_t i = 0; i < work.names.size(); ++i) {
    const std::string& name = work.names[i];
    bool answered = false;
    for (int attempt = 0; attempt < settings.tries && !answered; ++attempt) {
      if (attempt > 0) ++tally.retries;
      try {
        answered = ns.Query(name);
      } catch (const corvane::Error& e) {
        if (!(e == corvane::errors::kTimeoutExpired)) throw;
      }
    }
    if (answered) {
      Check(tally, work.expected[i], ns.Result().ToText());
    } else {
      ++tally.unanswered;
    }
  }
}

// The datagram for `name`, A, IN, recursion desired, with an OPT record advertising `edns` (none
// for 0): what the resolvers send.
std::string QueryDatagram(const std::string& name, std::uint16_t id, std::uint16_t edns) {
  corvane::NS_MessageHeader header;
  header.ID(id);
  header.RD(1);
  header.QDCOUNT(1);
  header.ARCOUNT(edns ? 1 : 0);
  corvane::NS_Question question;
  question.QNAME(name);
  question.QTYPE(1);
  question.QCLASS(1);
  std::string wire;
  header.AppendRaw(wire);
  question.AppendRaw(wire);
  if (edns) {
    const char opt[] = {
        0, 0, 41, static_cast<char>(edns >> 8), static_cast<char>(edns & 0xFF), 0, 0, 0, 0, 0, 0};
    wire.append(opt, sizeof opt);
  }
  return wire;
}

void RunRaw(const Settings& settings, const Work& work, Tally& tally) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(settings.port);
  if (fd < 0 || ::inet_pton(AF_INET, settings.server.c_str(), &server.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    throw std::runtime_error("raw client: cannot reach the server");
  }
  tally.row = "raw blocking UDP client, one socket, one name at a time";
  std::vector<char> buffer(65536);
  std::uint16_t id = 0;
  for (std::size_t i = 0; i < work.names.size(); ++i) {
    const std::string& name = work.names[i];
    bool answered = false;
    int wait_ms = settings.timeout_ms;
    for (int attempt = 0; attempt < settings.tries && !answered; ++attempt, wait_ms *= 2) {
      if (attempt > 0) ++tally.retries;
      id = static_cast<std::uint16_t>(id + 1);
      const std::string query = QueryDatagram(name, id, settings.edns);
      ::send(fd, query.data(), query.size(), 0);
      const timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) break;  // timed out: send again
        if (n < 12) continue;
        const auto answer_id = static_cast<std::uint16_t>(
            (static_cast<unsigned char>(buffer[0]) << 8) | static_cast<unsigned char>(buffer[1]));
        if (answer_id != id) continue;  // a late answer to an earlier try
        CheckMessage(tally, work.expected[i],
                     std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        answered = true;
        break;
      }
    }
    if (!answered) ++tally.unanswered;
  }
  ::close(fd);
}

int Usage() {
  std::fprintf(stderr,
               "usage: bulk_bench --mode bulk|nslookup|raw --server ADDRESS --port PORT --names "
               "FILE [--window N] [--tries N] [--timeout-ms MS] [--edns SIZE] [--ordered 0|1] "
               "[--sockets N] [--per-socket N] [--socket-lifetime-ms MS]\n");
  return 2;
}

bool Parse(int argc, char** argv, Settings& settings) {
  if (argc % 2 == 0) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--mode")
      settings.mode = value;
    else if (key == "--server")
      settings.server = value;
    else if (key == "--names")
      settings.names_file = value;
    else if (key == "--port")
      settings.port = static_cast<std::uint16_t>(std::stoul(value));
    else if (key == "--window")
      settings.window = std::stoul(value);
    else if (key == "--tries")
      settings.tries = std::stoi(value);
    else if (key == "--timeout-ms")
      settings.timeout_ms = std::stoi(value);
    else if (key == "--edns")
      settings.edns = static_cast<std::uint16_t>(std::stoul(value));
    else if (key == "--ordered")
      settings.ordered = std::stoi(value) != 0;
    else if (key == "--sockets")
      settings.sockets = std::stoul(value);
    else if (key == "--per-socket")
      settings.per_socket = std::stol(value);
    else if (key == "--socket-lifetime-ms")
      settings.socket_lifetime_ms = std::stoi(value);
    else
      return false;
  }
  return !settings.mode.empty() && !settings.server.empty() && !settings.names_file.empty() &&
         settings.port != 0 && settings.window >= 1 && settings.tries >= 1 &&
         settings.timeout_ms >= 1;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  try {
    if (!Parse(argc, argv, settings)) return Usage();
  } catch (const std::exception&) {
    return Usage();
  }
  using Run = std::function<void(const Settings&, const Work&, Tally&)>;
  const std::map<std::string, Run> runs = {
      {"bulk", RunBulk},
      {"nslookup", RunNSLookup},
      {"raw", RunRaw},
  };
  const auto run = runs.find(settings.mode);
  if (run == runs.end()) {
    return Usage();
  }
  try {
    const Work work = ReadWork(settings.names_file);
    Tally tally;
    tally.names = work.names.size();
    const Cpu cpu_before = CpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    run->second(settings, work, tally);
    tally.wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    const Cpu cpu_after = CpuSeconds();
    tally.cpu_s = cpu_after.total - cpu_before.total;
    tally.system_s = cpu_after.system - cpu_before.system;
    std::printf(
        "{\"row\": \"%s\", \"names\": %zu, \"answered\": %zu, \"unanswered\": %zu, \"wrong\": %zu,"
        " \"retries\": %zu, \"window\": %zu, \"wall_s\": %.6f, \"cpu_s\": %.6f,"
        " \"system_s\": %.6f}\n",
        tally.row.c_str(), tally.names, tally.answered, tally.unanswered, tally.wrong,
        tally.retries, settings.mode == "bulk" ? settings.window : std::size_t{1}, tally.wall_s,
        tally.cpu_s, tally.system_s);
    return tally.answered == tally.names ? 0 : 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bulk_bench: %s\n", e.what());
    return 1;
  }
}
