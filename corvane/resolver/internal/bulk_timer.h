#pragma once

#include "corvane/automation/event_pump.h"
#include "corvane/automation/internal/clock.h"

namespace corvane::resolver {

// What the timer calls when it fires.
class BulkTimerSink {
 public:
  virtual void OnTimer() = 0;

 protected:
  ~BulkTimerSink() = default;
};

// A timer on this thread's event pump (a timerfd): it lets a bulk resolver send what is due and
// keep its deadlines whoever pumps the thread, another object's wait included. It remembers
// when it is set to fire, so that asking again for the same or a later time costs nothing.
class BulkTimer final : public automation::EventSource {
 public:
  using TimePoint = automation::WaitClock::time_point;

  // Raises the system's error when no timer can be made.
  explicit BulkTimer(BulkTimerSink& sink);
  ~BulkTimer() override;
  BulkTimer(const BulkTimer&) = delete;
  BulkTimer& operator=(const BulkTimer&) = delete;

  // Fires at `when`, at once when it has passed (TimePoint::min(): now); TimePoint::max():
  // never.
  void At(TimePoint when) noexcept;
  // The same, unless it is set to fire no later already.
  void NoLaterThan(TimePoint when) noexcept {
    if (when < armed_) At(when);
  }
  // When it is set to fire.
  TimePoint Armed() const noexcept { return armed_; }

  // automation::EventSource
  int PollFd() const override { return fd_; }
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  BulkTimerSink& sink_;
  automation::EventPump& pump_;
  int fd_ = -1;
  TimePoint armed_ = TimePoint::max();
};

}  // namespace corvane::resolver
