#include "corvane/automation/event_pump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane::automation {
namespace {

using Clock = std::chrono::steady_clock;

// A source over a pipe: readable once Signal() has written to it, and it stays readable (the
// pump polls level-triggered) until Drain().
class PipeSource final : public EventSource {
 public:
  explicit PipeSource(bool register_now = true) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    if (register_now) EventPump::ThisThread().Add(this);
  }
  ~PipeSource() override {
    EventPump::ThisThread().Remove(this);
    ::close(read_fd_);
    ::close(write_fd_);
  }

  void Signal() const { ASSERT_EQ(::write(write_fd_, "x", 1), 1); }
  void Drain() const {
    char buf[64];
    while (::read(read_fd_, buf, sizeof buf) > 0) {
    }
  }

  int PollFd() const override { return hide_fd_ ? -1 : read_fd_; }
  short PollEvents() const override { return events_; }
  void OnReady(short revents) override {
    ++calls;
    last_revents = revents;
    if (handler) handler();
  }

  int calls = 0;
  short last_revents = 0;
  std::function<void()> handler;
  bool hide_fd_ = false;
  short events_ = POLLIN;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

TEST(EventPump, ServesEachReadySourceOncePerPump) {
  PipeSource ready_a;
  PipeSource ready_b;
  PipeSource silent;
  ready_a.Signal();
  ready_b.Signal();

  PumpEvents();
  EXPECT_EQ(ready_a.calls, 1);
  EXPECT_EQ(ready_b.calls, 1);
  EXPECT_EQ(silent.calls, 0);
  EXPECT_TRUE(ready_a.last_revents & POLLIN);

  // Still readable (nothing drained): one more delivery per pump, not a burst.
  PumpEvents();
  EXPECT_EQ(ready_a.calls, 2);
  ready_a.Drain();
  ready_b.Drain();
  PumpEvents();
  EXPECT_EQ(ready_a.calls, 2);
  EXPECT_EQ(ready_b.calls, 2);
}

TEST(EventPump, SkipsSourcesWithoutDescriptorOrWantedEvents) {
  PipeSource no_fd;
  PipeSource no_events;
  no_fd.hide_fd_ = true;
  no_events.events_ = 0;
  no_fd.Signal();
  no_events.Signal();
  PumpEvents();
  EXPECT_EQ(no_fd.calls, 0);
  EXPECT_EQ(no_events.calls, 0);
}

TEST(EventPump, IdlePumpReturnsWithinTheBoundAndWakesOnReadiness) {
  {
    const auto start = Clock::now();
    PumpEvents();  // nothing registered at all
    const auto waited = Clock::now() - start;
    EXPECT_LT(waited, std::chrono::milliseconds(200));
  }

  // Readiness that arrives while the pump waits ends the wait at once. A pump that only woke on
  // its timeout would lag 0-5 ms, so the median of several trials tells the two apart.
  PipeSource source;
  std::vector<Clock::duration> lags;
  for (int trial = 0; trial < 9; ++trial) {
    Clock::time_point signalled{};
    Clock::time_point served{};
    source.handler = [&] {
      served = Clock::now();
      source.Drain();
    };
    const int calls_before = source.calls;
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      signalled = Clock::now();
      source.Signal();
    });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (source.calls == calls_before && Clock::now() < deadline) PumpEvents();
    writer.join();
    ASSERT_EQ(source.calls, calls_before + 1);
    lags.push_back(served - signalled);
  }
  std::sort(lags.begin(), lags.end());
  EXPECT_LT(lags[lags.size() / 2], std::chrono::milliseconds(1));
}

TEST(EventPump, ExceptionFromHandlerIsDroppedAndOthersAreStillServed) {
  PipeSource thrower;
  PipeSource other;
  thrower.handler = [] { throw std::runtime_error("handler failed"); };
  thrower.Signal();
  other.Signal();
  EXPECT_NO_THROW(PumpEvents());
  EXPECT_EQ(thrower.calls, 1);
  EXPECT_EQ(other.calls, 1);
  // The throwing source stays registered.
  EXPECT_NO_THROW(PumpEvents());
  EXPECT_EQ(thrower.calls, 2);
}

// Changes to the registrations made by a handler, and what the same pump and the next one do.
TEST(EventPump, HandlerThatDestroysOtherReadySourcesStopsTheirDelivery) {
  auto first = std::make_unique<PipeSource>();
  auto second = std::make_unique<PipeSource>();
  first->Signal();
  second->Signal();
  // Whichever runs first destroys the other (and itself); no delivery may reach freed memory.
  int served = 0;
  first->handler = [&] {
    ++served;
    second.reset();
    first.reset();
  };
  second->handler = [&] {
    ++served;
    first.reset();
    second.reset();
  };
  PumpEvents();
  EXPECT_EQ(served, 1);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  PumpEvents();
  EXPECT_EQ(served, 1);
}

TEST(EventPump, SourceRemovedByHandlerGetsNoFurtherDelivery) {
  PipeSource source;
  source.Signal();
  source.handler = [&] { EventPump::ThisThread().Remove(&source); };
  PumpEvents();
  PumpEvents();
  EXPECT_EQ(source.calls, 1);
}

TEST(EventPump, SourceAddedByHandlerIsServedFromTheNextPump) {
  PipeSource trigger;
  PipeSource added(/*register_now=*/false);
  added.Signal();
  trigger.Signal();
  trigger.handler = [&] {
    EventPump::ThisThread().Add(&added);
    EventPump::ThisThread().Add(&added);  // a second Add keeps one registration
    trigger.Drain();
  };
  PumpEvents();
  EXPECT_EQ(added.calls, 0);
  PumpEvents();
  EXPECT_EQ(added.calls, 1);
}

TEST(EventPump, NestedPumpServesOthersButNeverTheSourceInService) {
  PipeSource outer;
  PipeSource other;
  outer.Signal();
  int nested_depth_seen = 0;
  int depth = 0;
  outer.handler = [&] {
    ++depth;
    nested_depth_seen = std::max(nested_depth_seen, depth);
    other.Signal();
    for (int i = 0; i < 3; ++i) PumpEvents();  // outer stays readable meanwhile
    --depth;
  };
  PumpEvents();
  EXPECT_EQ(outer.calls, 1);
  EXPECT_EQ(nested_depth_seen, 1);
  EXPECT_EQ(other.calls, 3);
}

TEST(EventPump, SourcesAreServedOnlyByThePumpOfTheirThread) {
  PipeSource source;
  source.Signal();
  std::thread other_thread([] {
    for (int i = 0; i < 5; ++i) PumpEvents();
  });
  other_thread.join();
  EXPECT_EQ(source.calls, 0);
  PumpEvents();
  EXPECT_EQ(source.calls, 1);
}

}  // namespace
}  // namespace corvane::automation
