#include "corvane/automation/event_pump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

  int PollFd() const override {
    ++reads;
    return hide_fd_ ? -1 : read_fd_;
  }
  short PollEvents() const override { return events_; }
  // Closes the pipe and opens another; the descriptor numbers are those just freed, as the
  // system hands out the lowest free numbers. `tell_pump` says so to the pump first, as a
  // source that closes its descriptor must.
  void Reopen(bool tell_pump = true) {
    if (tell_pump) EventPump::ThisThread().Closing(this);
    ::close(read_fd_);
    ::close(write_fd_);
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
  int read_fd() const { return read_fd_; }
  void OnReady(short revents) override {
    ++calls;
    last_revents = revents;
    if (handler) handler();
  }

  int calls = 0;
  // How often the pump asked for the descriptor.
  mutable int reads = 0;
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

// ---- what a pass looks at ----

TEST(EventPump, IdleSourcesAreNeitherReadAgainNorServed) {
  constexpr int kIdle = 300;
  std::vector<std::unique_ptr<PipeSource>> idle;
  for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<PipeSource>());
  PipeSource busy;  // ready at every pump
  busy.Signal();
  auto idle_reads = [&] {
    int n = 0;
    for (const auto& source : idle) n += source->reads;
    return n;
  };
  PumpEvents();  // a new source is read when the pump starts watching it
  const int reads_at_start = idle_reads();
  EXPECT_GT(reads_at_start, 0);

  for (int i = 0; i < 20; ++i) PumpEvents();
  EXPECT_EQ(busy.calls, 21);
  EXPECT_EQ(idle_reads(), reads_at_start);
  for (const auto& source : idle) EXPECT_EQ(source->calls, 0);
}

TEST(EventPump, WantedEventsChangedOutsideAHandlerTakeEffectOnceThePumpIsTold) {
  PipeSource source;
  source.events_ = 0;
  source.Signal();
  PumpEvents();
  EXPECT_EQ(source.calls, 0);
  source.events_ = POLLIN;
  EventPump::ThisThread().Changed(&source);
  PumpEvents();
  EXPECT_EQ(source.calls, 1);
}

TEST(EventPump, WantedEventsChangedByTheSourcesOwnHandlerNeedNoWord) {
  PipeSource source;
  source.Signal();  // and never drained: readable throughout
  source.handler = [&] { source.events_ = 0; };
  PumpEvents();
  PumpEvents();
  EXPECT_EQ(source.calls, 1);
}

TEST(EventPump, ASourceThatReopensItsDescriptorIsWatchedOnTheNewOne) {
  // The new pipe gets the numbers just freed, so only Closing() tells the pump that the watch on
  // that number ended with the old pipe.
  const struct {
    const char* where;
    bool in_handler;
  } cases[] = {{"outside a handler", false}, {"inside its handler", true}};
  for (const auto& c : cases) {
    PipeSource source;
    source.Signal();
    const int number = source.read_fd();
    if (c.in_handler) {
      source.handler = [&] {
        source.handler = nullptr;
        source.Reopen();
      };
    }
    PumpEvents();
    if (!c.in_handler) source.Reopen();
    ASSERT_EQ(source.read_fd(), number) << c.where;
    const int calls = source.calls;
    source.Signal();
    PumpEvents();
    EXPECT_EQ(source.calls, calls + 1) << c.where;
  }
}

TEST(EventPump, ASourceANestedPumpServedIsNotServedAgainOnTheOuterPumpsReadiness) {
  // Both are ready when the outer pump looks; whichever it serves first pumps again, and that
  // nested pump serves the other, which drains itself. The outer pump's readiness of the other
  // is stale by then.
  PipeSource a;
  PipeSource b;
  int depth = 0;
  auto handler = [&](PipeSource& self) {
    return [&] {
      self.Drain();
      if (depth > 0) return;
      ++depth;
      PumpEvents();
      --depth;
    };
  };
  a.handler = handler(a);
  b.handler = handler(b);
  a.Signal();
  b.Signal();
  PumpEvents();
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
}

// A source on a regular file: always readable, and not something epoll watches.
class FileSource final : public EventSource {
 public:
  FileSource() : file_(std::tmpfile()) {
    if (file_ == nullptr) throw std::runtime_error("tmpfile");
    EventPump::ThisThread().Add(this);
  }
  ~FileSource() override {
    EventPump::ThisThread().Remove(this);
    std::fclose(file_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  int PollFd() const override { return ::fileno(file_); }
  short PollEvents() const override { return POLLIN; }
  void OnReady(short) override {
    ++calls;
    if (handler) handler();
  }

  int calls = 0;
  std::function<void()> handler;

 private:
  std::FILE* file_;
};

TEST(EventPump, DescriptorsEpollRefusesAreStillServedByTheSameRules) {
  FileSource file;
  PipeSource pipe;
  pipe.Signal();
  PumpEvents();
  EXPECT_EQ(file.calls, 1);
  EXPECT_EQ(pipe.calls, 1);

  // In service, it is left out of a nested pump, which still serves the others.
  file.handler = [&] {
    file.handler = nullptr;
    for (int i = 0; i < 3; ++i) PumpEvents();
  };
  PumpEvents();
  EXPECT_EQ(file.calls, 2);
  EXPECT_EQ(pipe.calls, 5);

  file.handler = [&] { EventPump::ThisThread().Remove(&file); };
  PumpEvents();
  PumpEvents();
  EXPECT_EQ(file.calls, 3);
  EXPECT_EQ(pipe.calls, 7);
}

}  // namespace
}  // namespace corvane::automation
