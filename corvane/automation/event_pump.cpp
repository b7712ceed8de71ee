#include "corvane/automation/event_pump.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "corvane/automation/object.h"

namespace corvane {

void PumpEvents() { automation::EventPump::ThisThread().PumpOnce(); }

namespace automation {

namespace {

// epoll's bits are poll's bits on Linux, so a source's wishes and its results pass unchanged.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLPRI == POLLPRI &&
              EPOLLERR == POLLERR && EPOLLHUP == POLLHUP);

constexpr std::uint32_t kNoSlot = UINT32_MAX;

// The epoll data of a watch: the slot, and which arming of it a readiness belongs to.
constexpr std::uint64_t WatchData(std::uint32_t slot, std::uint32_t arming) noexcept {
  return (static_cast<std::uint64_t>(arming) << 32) | slot;
}
// The epoll data of the mailbox's wake-up descriptor: no slot has this number.
constexpr std::uint64_t kMailboxData = kNoSlot;

// Destroys the objects of a list handed over, oldest first.
void DestroyAll(Disposal* first) noexcept {
  while (first != nullptr) {
    const std::unique_ptr<Disposal> d(first);
    first = d->next;
    if (d->destroy != nullptr) {
      d->destroy(d->subject);
    } else {
      delete d->object;
    }
    if (d->destroyed != nullptr) d->destroyed();
  }
}

}  // namespace

// --- PumpMailbox ---

PumpMailbox::PumpMailbox() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PumpMailbox::~PumpMailbox() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void PumpMailbox::Destroy(std::unique_ptr<Disposal> disposal) noexcept {
  disposal->next = nullptr;
  std::unique_lock lock(mutex_);
  if (open_ && std::this_thread::get_id() != owner_) {
    // The owner's thread is alive (no other thread has its id while the mailbox is open), so it
    // destroys the object at its next pump.
    Disposal* d = disposal.release();
    if (last_ != nullptr) {
      last_->next = d;
    } else {
      first_ = d;
    }
    last_ = d;
    if (!has_mail_.exchange(true, std::memory_order_release) && wake_fd_ >= 0) {
      ::eventfd_write(wake_fd_, 1);
    }
    return;
  }
  const bool owner_ended = !open_;
  lock.unlock();
  if (!owner_ended) {
    DestroyAll(disposal.release());  // on the owner's own thread
    return;
  }
  const std::lock_guard orphans(orphans_);
  DestroyAll(disposal.release());
}

Disposal* PumpMailbox::TakeMail() noexcept {
  const std::lock_guard lock(mutex_);
  return TakeLocked();
}

Disposal* PumpMailbox::Close() noexcept {
  const std::lock_guard lock(mutex_);
  open_ = false;
  return TakeLocked();
}

Disposal* PumpMailbox::TakeLocked() noexcept {
  Disposal* mail = std::exchange(first_, nullptr);
  last_ = nullptr;
  has_mail_.store(false, std::memory_order_relaxed);
  eventfd_t ignored = 0;
  if (wake_fd_ >= 0) ::eventfd_read(wake_fd_, &ignored);  // not readable until the next mail
  return mail;
}

// --- EventPump ---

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
      // What other threads handed over is destroyed here, while this thread still exists; what
      // they hand over from now on they destroy themselves, one at a time, never beside this.
      const std::shared_ptr<PumpMailbox> mailbox = pump->mailbox_;
      const std::lock_guard orphans(mailbox->orphans_);
      DestroyAll(mailbox->Close());
      if (pump->registered_ == 0) {
        delete pump;
      } else {
        pump->orphaned_ = true;
      }
    }
  };
  thread_local Owner owner;
  return *owner.pump;
}

EventPump::EventPump() : mailbox_(std::make_shared<PumpMailbox>()) {
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ >= 0 && mailbox_->wake_fd_ >= 0) {
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.u64 = kMailboxData;
    // Should epoll refuse it, the mail is still found at the start of the next pump.
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, mailbox_->wake_fd_, &watch);
  }
}

EventPump::~EventPump() {
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

EventPump::Entry* EventPump::Find(const EventSource* source) noexcept {
  if (source == nullptr) return nullptr;
  const std::uint32_t slot = source->pump_slot_;
  if (slot >= entries_.size() || entries_[slot].source != source) return nullptr;
  return &entries_[slot];
}

void EventPump::Add(EventSource* source) {
  if (source == nullptr || Find(source) != nullptr) return;
  std::uint32_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    // Removing a source, marking one changed and watching one with poll(2) run in destructors
    // and handlers and must not allocate: each slot is listed at most once in each list, so room
    // for every slot is made here, before the slot exists.
    if (entries_.size() == entries_.capacity()) {
      entries_.reserve(std::max<std::size_t>(16, 2 * entries_.capacity()));
    }
    free_slots_.reserve(entries_.capacity());
    changed_.reserve(entries_.capacity());
    polled_.reserve(entries_.capacity());
    slot = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[slot];
  // The slot's arming count and its place in changed_ carry over from an earlier occupant.
  e.source = source;
  e.registration = next_registration_++;
  e.in_service = false;
  e.served_in = 0;
  source->pump_slot_ = slot;
  ++registered_;
  MarkChanged(slot);
}

void EventPump::Remove(EventSource* source) noexcept {
  Entry* e = Find(source);
  if (e == nullptr) return;
  const std::uint32_t slot = source->pump_slot_;
  Disarm(slot);
  e->source = nullptr;
  e->registration = 0;
  e->in_service = false;
  // A slot listed in changed_ stays listed (and marked): SyncChanged passes over a free one.
  free_slots_.push_back(slot);
  source->pump_slot_ = kNoSlot;
  --registered_;
  if (orphaned_ && registered_ == 0) delete this;  // its thread has ended: nobody pumps it again
}

void EventPump::Changed(EventSource* source) noexcept {
  if (Find(source) != nullptr) MarkChanged(source->pump_slot_);
}

void EventPump::Closing(EventSource* source) noexcept {
  if (Find(source) == nullptr) return;
  Disarm(source->pump_slot_);
  MarkChanged(source->pump_slot_);
}

void EventPump::MarkChanged(std::uint32_t slot) noexcept {
  Entry& e = entries_[slot];
  if (e.changed) return;
  e.changed = true;
  changed_.push_back(slot);  // room made by Add
}

void EventPump::SyncChanged() noexcept {
  // Reading a source (PollFd, PollEvents) changes no registration, so the list stays as it is.
  for (const std::uint32_t slot : changed_) {
    entries_[slot].changed = false;
    if (entries_[slot].source != nullptr) Sync(slot);
  }
  changed_.clear();
}

void EventPump::Sync(std::uint32_t slot) noexcept {
  Entry& e = entries_[slot];
  int fd = -1;
  std::uint32_t events = 0;
  if (!e.in_service) {
    fd = e.source->PollFd();
    events = static_cast<std::uint16_t>(e.source->PollEvents());
    if (fd < 0 || events == 0) {
      fd = -1;
      events = 0;
    }
  }
  if (fd == e.fd && events == e.events) return;
  if (fd >= 0 && fd == e.fd) {
    // The same descriptor, other events.
    if (e.watch == Watch::kPolled) {
      e.events = events;
      return;
    }
    epoll_event watch{};
    watch.events = events;
    watch.data.u64 = WatchData(slot, e.arming);
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &watch) == 0) {
      e.events = events;
      return;
    }
    // Not watched any more: the descriptor was closed without Closing() and its number reused.
    // It is watched afresh below.
  }
  Disarm(slot);
  if (fd >= 0) Arm(slot, fd, events);
}

void EventPump::Arm(std::uint32_t slot, int fd, std::uint32_t events) noexcept {
  Entry& e = entries_[slot];
  ++e.arming;
  e.fd = fd;
  e.events = events;
  if (epoll_fd_ >= 0) {
    epoll_event watch{};
    watch.events = events;
    watch.data.u64 = WatchData(slot, e.arming);
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &watch) == 0) {
      e.watch = Watch::kEpoll;
      return;
    }
  }
  // epoll refuses regular files and a file it watches already, and may run out of room for
  // watches; poll(2) takes any descriptor, so the source is still served.
  e.watch = Watch::kPolled;
  polled_.push_back(slot);  // room made by Add
}

void EventPump::Disarm(std::uint32_t slot) noexcept {
  Entry& e = entries_[slot];
  if (e.watch == Watch::kEpoll) {
    // Fails only when the kernel has dropped the watch already, with the descriptor's file:
    // then there is nothing left to undo.
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, e.fd, nullptr);
  } else if (e.watch == Watch::kPolled) {
    polled_.erase(std::find(polled_.begin(), polled_.end(), slot));
  }
  e.fd = -1;
  e.events = 0;
  e.watch = Watch::kNone;
}

void EventPump::DestroyMail() noexcept { DestroyAll(mailbox_->TakeMail()); }

void EventPump::PumpOnce(int max_wait_milliseconds) {
  if (mailbox_->HasMail()) DestroyMail();
  // Sources changed since the last wait are brought up to date, and so is a source an outer
  // pump is serving: this pump stops watching it.
  SyncChanged();
  const std::uint64_t pass = ++passes_;
  // With nothing to watch this is still a bounded wait, so "test, pump, test" loops stay cheap.
  const int wait = std::max(0, max_wait_milliseconds);
  if (polled_.empty() && epoll_fd_ >= 0) {
    ServeEpoll(wait, pass);
  } else {
    PollAndServe(wait, pass);
  }
}

void EventPump::ServeEpoll(int wait_milliseconds, std::uint64_t pass) {
  // Pumps nest, so the results live on the stack of each, not in the pump.
  std::array<epoll_event, kMostPerPump> ready;
  const int count = ::epoll_wait(epoll_fd_, ready.data(), kMostPerPump, wait_milliseconds);
  // count <= 0: a timeout, or a signal; the caller pumps again.
  for (int i = 0; i < count; ++i) {
    const std::uint64_t data = ready[i].data.u64;
    if (data == kMailboxData) {
      DestroyMail();
      continue;
    }
    Serve(Ready{static_cast<std::uint32_t>(data), static_cast<std::uint32_t>(data >> 32),
                static_cast<short>(ready[i].events)},
          pass);
  }
}

void EventPump::PollAndServe(int wait_milliseconds, std::uint64_t pass) {
  // Few sources come here (those epoll refused), so their snapshot lives on the stack unless it
  // is large. Besides them: the epoll set itself, or without one the mailbox's wake-up.
  constexpr std::size_t kOnStack = 16;
  std::array<pollfd, kOnStack> fds_here;
  std::array<Ready, kOnStack> who_here;
  std::vector<pollfd> fds_heap;
  std::vector<Ready> who_heap;
  pollfd* fds = fds_here.data();
  Ready* who = who_here.data();
  if (polled_.size() + 1 > kOnStack) {
    fds_heap.resize(polled_.size() + 1);
    who_heap.resize(polled_.size() + 1);
    fds = fds_heap.data();
    who = who_heap.data();
  }
  std::size_t count = 0;
  const int first_fd = epoll_fd_ >= 0 ? epoll_fd_ : mailbox_->wake_fd_;
  if (first_fd >= 0) fds[count++] = pollfd{first_fd, POLLIN, 0};
  const std::size_t first_source = count;
  for (const std::uint32_t slot : polled_) {
    const Entry& e = entries_[slot];
    fds[count] = pollfd{e.fd, static_cast<short>(e.events), 0};
    who[count] = Ready{slot, e.arming, 0};
    ++count;
  }
  if (::poll(fds, count, wait_milliseconds) <= 0) return;
  if (first_source > 0 && fds[0].revents != 0) {
    if (epoll_fd_ >= 0) {
      ServeEpoll(0, pass);
    } else {
      DestroyMail();
    }
  }
  for (std::size_t i = first_source; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    who[i].revents = fds[i].revents;
    Serve(who[i], pass);
  }
}

void EventPump::Serve(const Ready& ready, std::uint64_t pass) {
  if (ready.slot >= entries_.size()) return;
  Entry& e = entries_[ready.slot];
  // Gone, watching another descriptor since, busy in an outer pump, or served by a nested pump
  // after this readiness was seen: the readiness is stale.
  if (e.source == nullptr || e.watch == Watch::kNone || e.arming != ready.arming || e.in_service ||
      e.served_in >= pass) {
    return;
  }
  e.in_service = true;
  e.served_in = pass;
  MarkChanged(ready.slot);  // so that a pump nested in the handler stops watching it
  EventSource* source = e.source;
  const std::uint64_t registration = e.registration;
  try {
    source->OnReady(ready.revents);
  } catch (...) {
    // A failing handler must not end the process nor starve the other sources.
  }
  // The handler may have removed the source or grown the table; look it up again. Either way
  // what it watches is read again before the next wait.
  if (ready.slot < entries_.size() && entries_[ready.slot].registration == registration) {
    entries_[ready.slot].in_service = false;
    MarkChanged(ready.slot);
  }
}

}  // namespace automation
}  // namespace corvane
