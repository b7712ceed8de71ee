#include "corvane/resolver/resolver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "corvane/automation/event_pump.h"
#include "corvane/codec/presentation_name.h"
#include "corvane/resolver/errors.h"

#include <arpa/inet.h>

namespace corvane {

namespace {

using resolver::BulkOptions;
using resolver::BulkQuestion;
using resolver::BulkResolver;
using resolver::BulkResult;

constexpr std::size_t kLongestResolvConf = 64 * 1024;
// Questions one engine keeps in flight; more wait in its queue.
constexpr std::size_t kWindow = 1000;
constexpr std::uint16_t kNoError = 0, kNxDomain = 3;

bool IsNumericAddress(const std::string& text) {
  unsigned char buffer[16];
  std::string address = text.substr(0, text.find('%'));  // an IPv6 zone, fe80::1%lo
  return ::inet_pton(AF_INET, address.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

std::string Describe(const std::string& name, std::uint16_t type, std::uint16_t klass) {
  return name + " " + ClassMnemonicOrNumber(klass) + " " + TypeMnemonicOrNumber(type);
}

}  // namespace

ResolveError::ResolveError(const Error& error, std::shared_ptr<const Answer> answer)
    : Error(error), answer_(std::move(answer)) {}

std::string ResolvConfPath() {
  const char* path = std::getenv("CORVANE_RESOLV_CONF");
  return path != nullptr && *path != '\0' ? path : "/etc/resolv.conf";
}

std::vector<std::string> ResolvConfNameservers(const std::string& path) {
  std::vector<std::string> servers;
  // Only a regular file: a FIFO or a device named here would block or never end.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return servers;
  std::ifstream file(path);
  std::size_t read = 0;
  for (std::string line; read < kLongestResolvConf && std::getline(file, line);) {
    read += line.size() + 1;
    // As the C library reads it: the keyword starts the line, and a blank follows it.
    constexpr std::string_view kKeyword = "nameserver";
    if (line.compare(0, kKeyword.size(), kKeyword) != 0 || line.size() <= kKeyword.size() ||
        (line[kKeyword.size()] != ' ' && line[kKeyword.size()] != '\t')) {
      continue;
    }
    std::istringstream words(line.substr(kKeyword.size()));
    std::string address;
    if (words >> address && IsNumericAddress(address)) servers.push_back(address);
  }
  return servers;
}

std::optional<std::string> NameProblem(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return "NUL in name";
  if (const std::optional<std::string_view> fault = PresentationNameFault(name)) {
    return std::string(*fault);
  }
  return std::nullopt;
}

// One thread's engines (one per server, in the settings' order) and its questions.
struct ThreadState {
  struct Job {
    std::string name;
    BulkQuestion question;
    std::size_t server = 0;
    Resolver::Callback done;
    std::shared_ptr<const Answer> last_answer;  // the last server's failing answer
    bool any_reply = false;                     // some server answered or refused
    std::optional<Error> last_error;            // the last server's error, if it gave one
  };

  std::vector<std::unique_ptr<BulkResolver>> engines;
  std::vector<std::unordered_map<std::size_t, Job>> jobs;  // by engine, by the engine's index
  std::size_t pending = 0;
};

class Resolver::Impl {
 public:
  explicit Impl(ResolverSettings settings) : settings_(std::move(settings)) {
    if (settings_.servers.empty()) {
      const std::string path = ResolvConfPath();
      for (std::string& address : ResolvConfNameservers(path)) {
        settings_.servers.push_back({std::move(address), settings_.port});
      }
      if (settings_.servers.empty()) errors::Raise(errors::kNoServers, path);
    }
    // Made and dropped at once, so that a bad setting shows here.
    for (const resolver::BulkServer& server : settings_.servers)
      BulkResolver check(OptionsFor(server));
  }

  const ResolverSettings& Settings() const noexcept { return settings_; }

  ThreadState& ThisThread() {
    const std::shared_ptr<automation::PumpMailbox>& mailbox =
        automation::EventPump::ThisThread().Mailbox();
    const std::lock_guard<std::mutex> lock(mutex_);
    auto it = threads_.find(mailbox);
    if (it != threads_.end()) return *it->second;
    // The engines of threads that have ended go now, so a program that asks from a new thread
    // each time holds no more than its live threads' (their sockets and timers are closed at
    // once: no pump will run there again).
    std::erase_if(threads_, [](const auto& entry) {
      const std::shared_ptr<automation::PumpMailbox> owner = entry.first.lock();
      return !owner || owner->ThreadEnded();
    });
    auto state = std::make_unique<ThreadState>();
    for (const resolver::BulkServer& server : settings_.servers) {
      state->engines.push_back(std::make_unique<BulkResolver>(OptionsFor(server)));
    }
    state->jobs.resize(settings_.servers.size());
    return *threads_.emplace(mailbox, std::move(state)).first->second;
  }

  // Raises what the engine raises, `job` then left as it was.
  void Submit(ThreadState& state, ThreadState::Job& job) {
    BulkResolver& engine = *state.engines[job.server];
    const std::size_t index = engine.Submit(job.question);
    const std::size_t server = job.server;
    state.jobs[server].emplace(index, std::move(job));
  }

  void Deliver(ThreadState& state) {
    for (bool again = true; again;) {
      again = false;
      for (std::size_t s = 0; s < state.engines.size(); ++s) {
        while (std::optional<BulkResult> result = state.engines[s]->Take()) {
          auto node = state.jobs[s].extract(result->index);
          if (node.empty()) continue;
          Handle(state, std::move(node.mapped()), std::move(*result));
          again = true;
        }
      }
    }
  }

 private:
  BulkOptions OptionsFor(const resolver::BulkServer& server) const {
    BulkOptions options;
    options.servers = {server};
    options.window = kWindow;
    options.tries = settings_.tries;
    options.first_timeout_ms = settings_.timeout_ms;
    options.edns_buffer_size = settings_.edns_size;
    options.dnssec_ok = settings_.dnssec;
    options.tcp_fallback = settings_.tcp_fallback;
    options.tcp_only = settings_.tcp;
    options.ordered = false;
    options.malformed_ends = true;
    return options;
  }

  template <class E>
  static ResolveOutcome Failed(const ErrorCode& code, const ThreadState::Job& job,
                               std::shared_ptr<const Answer> answer,
                               const std::optional<Error>& reason = std::nullopt) {
    std::string subject = Describe(job.name, job.question.type, job.question.klass);
    if (reason) subject += " (" + reason->description() + ")";
    return {nullptr,
            std::make_exception_ptr(E(errors::ErrorWith(code, subject), std::move(answer)))};
  }

  void Handle(ThreadState& state, ThreadState::Job job, BulkResult result) {
    const resolver::BulkServer& server = settings_.servers[job.server];
    job.last_error = std::move(result.error);
    if (result.outcome == BulkResult::Outcome::kAnswer) {
      job.any_reply = true;
      std::shared_ptr<Answer> answer;
      try {
        answer = std::make_shared<Answer>(ReadAnswer(std::move(result.message)));
      } catch (const Error&) {
        answer = nullptr;  // an answer that cannot be read counts as the server's failure
      }
      if (answer) {
        answer->truncated = result.truncated;
        answer->server = server.address;
        answer->port = server.port;
        if (answer->rcode == kNxDomain) {
          ResolveOutcome outcome = Failed<NxDomain>(errors::kNoSuchDomain, job, std::move(answer));
          Finish(state, job, std::move(outcome));
          return;
        }
        if (answer->rcode == kNoError) {
          ResolveOutcome outcome{std::move(answer), nullptr};
          // A truncated answer without its records says nothing about the type's absence.
          if (settings_.raise_on_no_answer && !outcome.answer->truncated &&
              outcome.answer->Matching().empty()) {
            outcome = Failed<NoAnswer>(errors::kNoAnswer, job, std::move(outcome.answer));
          }
          Finish(state, job, std::move(outcome));
          return;
        }
        job.last_answer = std::move(answer);
      }
    } else if (result.outcome == BulkResult::Outcome::kError) {
      job.any_reply = true;
    }
    if (job.server + 1 < state.engines.size()) {
      ++job.server;
      try {
        Submit(state, job);
      } catch (const Error&) {
        Finish(state, job, {nullptr, std::current_exception()});
      }
      return;
    }
    ResolveOutcome outcome =
        job.any_reply
            ? Failed<NoNameservers>(errors::kNoNameservers, job, job.last_answer, job.last_error)
            : Failed<ResolveTimeout>(errors::kResolveTimeout, job, nullptr);
    Finish(state, job, std::move(outcome));
  }

  void Finish(ThreadState& state, ThreadState::Job& job, ResolveOutcome outcome) {
    --state.pending;
    Callback done = std::move(job.done);
    done(std::move(outcome));
  }

  ResolverSettings settings_;
  std::mutex mutex_;
  std::map<std::weak_ptr<automation::PumpMailbox>, std::unique_ptr<ThreadState>,
           std::owner_less<std::weak_ptr<automation::PumpMailbox>>>
      threads_;
};

Resolver::Resolver(ResolverSettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}

Resolver::~Resolver() = default;

const ResolverSettings& Resolver::Settings() const noexcept { return impl_->Settings(); }

void Resolver::ResolveAsync(std::string_view name, std::uint16_t type, std::uint16_t klass,
                            Callback done) {
  if (std::optional<std::string> problem = NameProblem(name)) {
    errors::Raise(errors::kInvalidName, *problem);
  }
  ThreadState& state = impl_->ThisThread();
  ThreadState::Job job;
  job.name = std::string(name);
  job.question.name = job.name;
  job.question.wire_name = *WireNameFromPresentation(name);
  job.question.type = type;
  job.question.klass = klass;
  job.done = std::move(done);
  impl_->Submit(state, job);
  ++state.pending;
}

void Resolver::Deliver() { impl_->Deliver(impl_->ThisThread()); }

void Resolver::Poll() {
  automation::EventPump::ThisThread().PumpOnce(0);
  Deliver();
}

std::size_t Resolver::Pending() const { return impl_->ThisThread().pending; }

int Resolver::PumpDescriptor() { return automation::EventPump::ThisThread().WatchDescriptor(); }

Answer Resolver::Resolve(std::string_view name, std::uint16_t type, std::uint16_t klass) {
  // Shared with the callback: should another question's callback throw out of a Deliver below,
  // this one's may still come after Resolve has gone.
  auto outcome = std::make_shared<std::optional<ResolveOutcome>>();
  ResolveAsync(name, type, klass, [outcome](ResolveOutcome o) { *outcome = std::move(o); });
  ThreadState& state = impl_->ThisThread();
  impl_->Deliver(state);
  while (!*outcome) {
    automation::EventPump::ThisThread().PumpOnce(automation::EventPump::kLongestIdleWait);
    impl_->Deliver(state);
  }
  if ((*outcome)->error) std::rethrow_exception((*outcome)->error);
  return std::move(*(*outcome)->answer);
}

}  // namespace corvane
