#include "corvane/automation/event_pump.h"

#include <poll.h>

#include <algorithm>
#include <array>

namespace corvane {

void PumpEvents() { automation::EventPump::ThisThread().PumpOnce(); }

namespace automation {

EventPump& EventPump::ThisThread() {
  // A thread's thread_local objects are destroyed before the static ones, so a static client
  // object is destroyed after its thread's pump would be. The pump therefore lives on the heap
  // and is freed at the thread's end only when no source holds it; otherwise the last Remove
  // frees it.
  struct Owner {
    EventPump* pump = new EventPump;
    Owner() = default;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() {
      if (pump->sources_.empty()) {
        delete pump;
      } else {
        pump->orphaned_ = true;
      }
    }
  };
  thread_local Owner owner;
  return *owner.pump;
}

void EventPump::Add(EventSource* source) {
  if (source == nullptr) return;
  const bool known = std::any_of(sources_.begin(), sources_.end(),
                                 [source](const Entry& e) { return e.source == source; });
  if (!known) sources_.push_back(Entry{source, next_serial_++, false});
}

void EventPump::Remove(EventSource* source) {
  std::erase_if(sources_, [source](const Entry& e) { return e.source == source; });
  if (orphaned_ && sources_.empty()) delete this;  // its thread has ended: nobody pumps it again
}

EventPump::Entry* EventPump::Find(std::uint64_t serial) {
  // A thread has a handful of sources, so a scan beats any index.
  for (Entry& e : sources_) {
    if (e.serial == serial) return &e;
  }
  return nullptr;
}

void EventPump::PumpOnce(int max_wait_milliseconds) {
  // Handlers may change the registrations, so the pump works from its own snapshot and checks
  // each entry again (by serial, not by address) before serving it.
  // A thread watches a few sockets, so the snapshot lives on the stack unless it is large: a
  // pump per query then allocates nothing. (Pumps nest, so it cannot be a member.)
  constexpr std::size_t kOnStack = 16;
  std::array<pollfd, kOnStack> fds_here;
  std::array<std::uint64_t, kOnStack> serials_here;
  std::vector<pollfd> fds_heap;
  std::vector<std::uint64_t> serials_heap;
  pollfd* fds = fds_here.data();
  std::uint64_t* serials = serials_here.data();
  if (sources_.size() > kOnStack) {
    fds_heap.resize(sources_.size());
    serials_heap.resize(sources_.size());
    fds = fds_heap.data();
    serials = serials_heap.data();
  }
  std::size_t count = 0;
  for (const Entry& e : sources_) {
    if (e.in_service) continue;
    const int fd = e.source->PollFd();
    const short events = e.source->PollEvents();
    if (fd < 0 || events == 0) continue;
    fds[count] = pollfd{fd, events, 0};
    serials[count] = e.serial;
    ++count;
  }

  // With nothing to watch this is still a bounded wait, so "test, pump, test" loops stay cheap.
  const int ready = ::poll(fds, count, max_wait_milliseconds < 0 ? 0 : max_wait_milliseconds);
  if (ready <= 0) return;  // timeout, or a signal: the caller pumps again

  for (std::size_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    Entry* entry = Find(serials[i]);
    // Gone, or busy in an outer pump, or now watching another descriptor: the readiness is stale.
    if (entry == nullptr || entry->in_service || entry->source->PollFd() != fds[i].fd) continue;
    entry->in_service = true;
    EventSource* source = entry->source;
    try {
      source->OnReady(fds[i].revents);
    } catch (...) {
      // A failing handler must not end the process nor starve the other sources.
    }
    // The handler may have removed the source or grown the list; look it up again.
    if (Entry* after = Find(serials[i])) after->in_service = false;
  }
}

}  // namespace automation
}  // namespace corvane
