/*
 * Threads slots into doubly linked lists by index through links_, so Reserve must cover a slot
 * before Add or Remove touches it.
 */
#include "corvane/resolver/internal/bulk_deadlines.h"

#include <utility>

namespace corvane::resolver {

BulkDeadlines::BulkDeadlines(std::vector<automation::WaitClock::duration> waits)
    : waits_(std::move(waits)), lists_(waits_.size()) {}

void BulkDeadlines::Reserve(std::size_t count) {
  // Growing keeps existing lists intact, since they hold indices, not pointers; new links start
  // with kNoRank.
  if (links_.size() < count) links_.resize(count);
}

void BulkDeadlines::Add(std::uint32_t slot, std::size_t rank, TimePoint sent) {
  Link& link = links_[slot];
  List& list = lists_[rank];
  link.rank = rank;
  // With waits of 1 s and 2 s, rank 1 sent at 10 s expires at 12 s. Within a rank, sent must not
  // go backwards, or the front is no longer the earliest.
  link.deadline = sent + waits_[rank];
  link.next = kNone;
  link.previous = list.back;
  if (list.back != kNone) {
    links_[list.back].next = slot;
  } else {
    list.front = slot;
  }
  list.back = slot;
}

void BulkDeadlines::Remove(std::uint32_t slot) noexcept {
  Link& link = links_[slot];
  if (link.rank == kNoRank) return;
  List& list = lists_[link.rank];
  if (link.previous != kNone) {
    links_[link.previous].next = link.next;
  } else {
    list.front = link.next;
  }
  if (link.next != kNone) {
    links_[link.next].previous = link.previous;
  } else {
    list.back = link.previous;
  }
  // Restores kNoRank, so a second Remove returns early.
  link = Link{};
}

std::uint32_t BulkDeadlines::PopExpired(TimePoint now) noexcept {
  for (const List& list : lists_) {
    if (list.front != kNone && links_[list.front].deadline <= now) {
      // Copied first, because Remove changes list.front.
      const std::uint32_t slot = list.front;
      Remove(slot);
      return slot;
    }
  }
  return kNone;
}

BulkDeadlines::TimePoint BulkDeadlines::Earliest() const noexcept {
  TimePoint earliest = TimePoint::max();
  for (const List& list : lists_) {
    if (list.front != kNone && links_[list.front].deadline < earliest) {
      earliest = links_[list.front].deadline;
    }
  }
  return earliest;
}

}  // namespace corvane::resolver
