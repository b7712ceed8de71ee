#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "corvane/automation/export.h"

namespace corvane {

class Object;

// Lets this thread's pending events run once: every event source of this thread that is ready
// gets one delivery, one at a time (up to EventPump::kMostPerPump sources; the others are served
// by the next pumps, in turn). When nothing is ready the pump waits for readiness a few
// milliseconds at most, so wait loops built as "test, pump, test" cost next to no CPU and still
// see an arrival within a millisecond. An exception escaping a handler is dropped after it.
CORVANE_EXPORT void PumpEvents();

namespace automation {

class EventPump;

// Something the pump watches: a file descriptor and what it waits for on it.
class CORVANE_EXPORT EventSource {
 public:
  virtual ~EventSource() = default;
  // The descriptor to watch, or -1 while there is nothing to watch.
  virtual int PollFd() const = 0;
  // poll(2) event bits wanted now (POLLIN, POLLOUT); 0 while nothing is wanted.
  virtual short PollEvents() const = 0;
  // Called inside PumpEvents() on the owning thread with the poll(2) result bits.
  virtual void OnReady(short revents) = 0;

 private:
  friend class EventPump;
  // Where the pump keeps this source's registration, so that it is found without a search.
  std::uint32_t pump_slot_ = UINT32_MAX;
};

// One object whose destruction a thread other than its owner has handed to the owner: allocated
// when the object is made, so that handing it over allocates nothing and cannot fail.
struct CORVANE_EXPORT Disposal {
  Object* object = nullptr;
  // What is not an Object: `destroy(subject)` destroys it (object then stays null).
  void (*destroy)(void* subject) = nullptr;
  void* subject = nullptr;
  // Runs right after the object is destroyed, on the thread that destroyed it (may be null).
  void (*destroyed)() = nullptr;
  Disposal* next = nullptr;
};

// The one door into a thread's pump that other threads may use: they hand it objects to destroy
// on the pump's thread. Shared by the pump and by whoever may hand over (an object's deleter), so
// it outlives both the pump and its thread.
class CORVANE_EXPORT PumpMailbox {
 public:
  PumpMailbox();
  ~PumpMailbox();
  PumpMailbox(const PumpMailbox&) = delete;
  PumpMailbox& operator=(const PumpMailbox&) = delete;

  // Destroys the object on the pump's thread: at once when called there; otherwise the pump is
  // woken and destroys it inside that thread's next PumpEvents(). Once the pump's thread has
  // ended nobody pumps there again, so the object is destroyed at once on the calling thread,
  // one such destruction at a time. Safe from any thread.
  void Destroy(std::unique_ptr<Disposal> disposal) noexcept;

  // Whether the pump's thread has ended. Safe from any thread.
  bool ThreadEnded() noexcept {
    const std::lock_guard lock(mutex_);
    return !open_;
  }

 private:
  friend class EventPump;
  bool HasMail() const noexcept { return has_mail_.load(std::memory_order_acquire); }
  // On the pump's thread: what was handed over so far, oldest first.
  Disposal* TakeMail() noexcept;
  // On the pump's thread as it ends: from now on hand-offs are destroyed by whoever hands them
  // over; returns what was handed over before.
  Disposal* Close() noexcept;
  Disposal* TakeLocked() noexcept;

  std::mutex mutex_;
  const std::thread::id owner_ = std::this_thread::get_id();
  bool open_ = true;
  Disposal* first_ = nullptr;
  Disposal* last_ = nullptr;
  std::atomic<bool> has_mail_{false};
  // Readable while mail waits, so that a pump waiting for readiness wakes for it (-1 when the
  // system refused one: the pump then finds the mail at its next pass).
  int wake_fd_ = -1;
  // Held by the ending thread while it closes the mailbox and by every destruction after it, so
  // destructions of that thread's objects never run beside each other or beside its end.
  std::recursive_mutex orphans_;
};

// The pump of one thread. Sources register on the thread that creates them and are served only
// by that thread's pump, and must be removed (on that thread) before they are destroyed.
//
// The pump keeps each source's descriptor in an epoll set, level-triggered, so a pass costs what
// the ready sources cost, however many are registered. It reads a source's PollFd() and
// PollEvents() when the source is added, after each of its OnReady calls, and after Changed();
// a source that changes either outside its own OnReady calls Changed(), and one that is about to
// close its descriptor calls Closing() first (a closed number may be reused at once). A
// descriptor that epoll refuses (a regular file, or no room for another watch) is watched with
// poll(2) instead.
//
// A handler may add or remove sources (itself included) and may pump again: a source is never
// served twice at once, a source removed during a pump gets no further delivery, and a source
// added during a pump is first served by the next one. A source served by a nested pump is not
// served again by the outer pump that saw it ready before.
//
// A thread's pump stays until its thread has ended and its last source has been removed, so a
// source that outlives the thread's thread_local objects (a static object does) can still
// remove itself.
class CORVANE_EXPORT EventPump {
 public:
  static EventPump& ThisThread();

  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // Adding a source twice keeps one registration; removing an unknown source does nothing.
  void Add(EventSource* source);
  void Remove(EventSource* source) noexcept;
  // The source's descriptor or wanted events may have changed: they are read again before the
  // pump next waits. Does nothing for an unknown source.
  void Changed(EventSource* source) noexcept;
  // The source is about to close its descriptor: the pump stops watching it now, and reads the
  // source again before it next waits.
  void Closing(EventSource* source) noexcept;

  void PumpOnce() { PumpOnce(kIdleWaitMilliseconds); }
  // The same, waiting for readiness up to `max_wait_milliseconds` when nothing is ready (0: not
  // at all). The library's own waits pass what is left of them, up to kLongestIdleWait, so that a
  // long wait for a silent peer wakes only a few times a second.
  void PumpOnce(int max_wait_milliseconds);

  // The epoll set's descriptor: readable while a source watched there (or the mailbox) is
  // ready, so an event loop of another library can watch it and pump when it is. -1 when the
  // system refused an epoll set. Sources epoll refused (regular files) are not seen through it.
  int WatchDescriptor() const noexcept { return epoll_fd_; }

  // Where other threads hand this thread objects to destroy.
  const std::shared_ptr<PumpMailbox>& Mailbox() const noexcept { return mailbox_; }

  // The longest an idle PumpOnce() waits for readiness.
  static constexpr int kIdleWaitMilliseconds = 5;
  // The longest one pump of a library wait waits.
  static constexpr int kLongestIdleWait = 50;
  // The most sources one pump serves.
  static constexpr int kMostPerPump = 64;

 private:
  enum class Watch : std::uint8_t { kNone, kEpoll, kPolled };
  struct Entry {
    EventSource* source = nullptr;  // nullptr: a free slot
    // Tells a registration apart from a later one in the same slot.
    std::uint64_t registration = 0;
    // What is watched now: the descriptor (-1: nothing), the epoll event bits, and how.
    int fd = -1;
    std::uint32_t events = 0;
    Watch watch = Watch::kNone;
    // Counts the times the slot was set watching, so a readiness reported for an earlier
    // descriptor (or an earlier source) is told from the current one.
    std::uint32_t arming = 0;
    // The pass that served it last: readiness seen by an earlier pass is stale after that.
    std::uint64_t served_in = 0;
    // Inside its OnReady: a nested pump neither watches nor serves it.
    bool in_service = false;
    // Listed in changed_, to be read again before the next wait.
    bool changed = false;
  };
  struct Ready {
    std::uint32_t slot;
    std::uint32_t arming;
    short revents;
  };

  EventPump();
  ~EventPump();

  Entry* Find(const EventSource* source) noexcept;
  void MarkChanged(std::uint32_t slot) noexcept;
  // Brings what is watched for each changed source in line with what it wants now.
  void SyncChanged() noexcept;
  void Sync(std::uint32_t slot) noexcept;
  void Arm(std::uint32_t slot, int fd, std::uint32_t events) noexcept;
  void Disarm(std::uint32_t slot) noexcept;
  // Waits for readiness with poll(2), for the sources epoll refused and the epoll set together.
  void PollAndServe(int wait_milliseconds, std::uint64_t pass);
  void ServeEpoll(int wait_milliseconds, std::uint64_t pass);
  void Serve(const Ready& ready, std::uint64_t pass);
  void DestroyMail() noexcept;

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_slots_;
  std::vector<std::uint32_t> changed_;
  std::vector<std::uint32_t> polled_;  // slots watched with poll(2)
  std::size_t registered_ = 0;
  std::uint64_t next_registration_ = 1;
  std::uint64_t passes_ = 0;
  int epoll_fd_ = -1;  // -1 when the system refused one: every source is polled
  std::shared_ptr<PumpMailbox> mailbox_;
  // Set when the thread has ended while sources were still registered.
  bool orphaned_ = false;
};

}  // namespace automation
}  // namespace corvane
