#pragma once

#include <cstdint>
#include <vector>

namespace corvane {

// Lets this thread's pending events run once: every event source of this thread that is ready
// gets one delivery, one at a time. When nothing is ready the pump waits for readiness a few
// milliseconds at most, so wait loops built as "test, pump, test" cost next to no CPU and still
// see an arrival within a millisecond. An exception escaping a handler is dropped after it.
void PumpEvents();

namespace automation {

// Something the pump watches: a file descriptor and what it waits for on it.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // The descriptor to poll, or -1 while there is nothing to watch.
  virtual int PollFd() const = 0;
  // poll(2) event bits wanted now (POLLIN, POLLOUT).
  virtual short PollEvents() const = 0;
  // Called inside PumpEvents() on the owning thread with the poll(2) result bits.
  virtual void OnReady(short revents) = 0;
};

// The pump of one thread. Sources register on the thread that creates them and are served only
// by that thread's pump, and must be removed (on that thread) before they are destroyed.
//
// A handler may add or remove sources (itself included) and may pump again: a source is never
// served twice at once, a source removed during a pump gets no further delivery, and a source
// added during a pump is first served by the next one.
//
// A thread's pump stays until its thread has ended and its last source has been removed, so a
// source that outlives the thread's thread_local objects (a static object does) can still
// remove itself.
class EventPump {
 public:
  static EventPump& ThisThread();

  // Adding a source twice keeps one registration; removing an unknown source does nothing.
  void Add(EventSource* source);
  void Remove(EventSource* source);
  void PumpOnce() { PumpOnce(kIdleWaitMilliseconds); }
  // The same, waiting for readiness up to `max_wait_milliseconds` when nothing is ready (0: not
  // at all). The library's own waits pass what is left of them, up to kLongestIdleWait, so that a
  // long wait for a silent peer wakes only a few times a second.
  void PumpOnce(int max_wait_milliseconds);

  // The longest an idle PumpOnce() waits for readiness.
  static constexpr int kIdleWaitMilliseconds = 5;
  // The longest one pump of a library wait waits.
  static constexpr int kLongestIdleWait = 50;

 private:
  struct Entry {
    EventSource* source;
    // Tells a registration apart from a later one at the same address.
    std::uint64_t serial;
    // Inside its OnReady: a nested pump neither polls nor serves it.
    bool in_service;
  };
  Entry* Find(std::uint64_t serial);

  std::vector<Entry> sources_;
  std::uint64_t next_serial_ = 1;
  // Set when the thread has ended while sources were still registered.
  bool orphaned_ = false;
};

}  // namespace automation
}  // namespace corvane
