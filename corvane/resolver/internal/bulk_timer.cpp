#include "corvane/resolver/internal/bulk_timer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "corvane/transport/internal/socket_errors.h"

namespace corvane::resolver {

namespace {

// The wait clock is the system's monotonic clock, which the timer counts in.
static_assert(std::chrono::steady_clock::is_steady);
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

}  // namespace

BulkTimer::BulkTimer(BulkTimerSink& sink)
    : sink_(sink), pump_(automation::EventPump::ThisThread()) {
  fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) transport::socket_errors::RaiseErrno(errno);
  pump_.Add(this);
}

BulkTimer::~BulkTimer() {
  pump_.Remove(this);
  ::close(fd_);
}

void BulkTimer::At(TimePoint when) noexcept {
  if (when == armed_) return;
  itimerspec spec{};
  if (when != TimePoint::max()) {
    // A time gone by fires at once; 0 would disarm instead, so the earliest is 1 ns.
    const std::int64_t ns = std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
    spec.it_value.tv_sec = static_cast<time_t>(ns / kNanosecondsPerSecond);
    spec.it_value.tv_nsec = static_cast<long>(ns % kNanosecondsPerSecond);
  }
  // Setting a valid timerfd cannot fail.
  ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
  armed_ = when;
}

short BulkTimer::PollEvents() const { return POLLIN; }

void BulkTimer::OnReady(short /*revents*/) {
  std::uint64_t expirations = 0;
  if (::read(fd_, &expirations, sizeof expirations) < 0) return;  // EAGAIN: set anew meanwhile
  armed_ = TimePoint::max();
  sink_.OnTimer();
}

}  // namespace corvane::resolver
