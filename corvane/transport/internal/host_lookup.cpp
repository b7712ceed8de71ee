#include "corvane/transport/internal/host_lookup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/socket_errors.h"

namespace corvane::transport {

// One name being looked up: what the lookup thread needs and what it finds. Owned jointly by the
// HostLookup that started it and by its thread, so whichever is done last frees it.
struct HostLookup::Job {
  Job(std::string host, std::int32_t port_number, int type)
      : name(std::move(host)),
        port(port_number),
        socktype(type),
        done(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (done < 0) socket_errors::RaiseErrno(errno);
  }
  ~Job() { ::close(done); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  const std::string name;
  const std::int32_t port;
  const int socktype;
  // Readable once the lookup has ended: what the owning thread's pump watches. The job's own
  // descriptor, so the thread can signal it even after the owner has abandoned the lookup.
  const int done;
  // Written by the lookup thread before `ended` is set; read by the owner only after that.
  bool found = false;
  sockaddr_storage address{};
  socklen_t address_length = 0;
  std::atomic<bool> ended{false};
};

HostLookup::~HostLookup() { Abandon(); }

void HostLookup::Start(std::string_view host, std::int32_t port, int socktype) {
  Abandon();
  switch (ParseHost(host, port, socktype, address_, address_length_)) {
    case HostForm::kAddress:
      state_ = LookupState::kResolved;
      return;
    case HostForm::kUnusable:
      state_ = LookupState::kNotFound;
      return;
    case HostForm::kName:
      break;
  }
  auto job = std::make_shared<Job>(std::string(host), port, socktype);
  try {
    // The lookup thread touches nothing but the job, which it holds until it ends.
    std::thread([job] {
      job->found = LookUpName(job->name.c_str(), job->port, job->socktype, job->address,
                              job->address_length);
      job->ended.store(true, std::memory_order_release);
      const std::uint64_t one = 1;
      while (::write(job->done, &one, sizeof one) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    socket_errors::RaiseErrno(e.code().value());
  }
  job_ = std::move(job);
  state_ = LookupState::kPending;
  pump_ = &automation::EventPump::ThisThread();
  pump_->Add(this);
}

void HostLookup::Abandon() noexcept {
  if (job_) {
    pump_->Remove(this);
    // The thread keeps its own reference, and frees the job when it ends.
    job_.reset();
  }
  state_ = LookupState::kIdle;
}

int HostLookup::PollFd() const { return job_ ? job_->done : -1; }

short HostLookup::PollEvents() const { return job_ ? POLLIN : 0; }

void HostLookup::OnReady(short /*revents*/) {
  if (!job_ || !job_->ended.load(std::memory_order_acquire)) return;
  if (job_->found) {
    address_ = job_->address;
    address_length_ = job_->address_length;
    state_ = LookupState::kResolved;
  } else {
    state_ = LookupState::kNotFound;
  }
  pump_->Remove(this);
  job_.reset();
  // Last, and from a copy: the handler may start another lookup or destroy this object.
  if (on_settled_) {
    const std::function<void()> handler = on_settled_;
    handler();
  }
}

}  // namespace corvane::transport
