/*
 * Keeps the waiting slots in doubly linked lists threaded through one vector indexed by slot, so
 * joining or leaving a list relinks neighbours without a search, and expiry looks at list fronts
 * alone.
 */
#include "corvane/resolver/internal/bulk_deadlines.h"

namespace corvane::resolver {

BulkDeadlines::BulkDeadlines(std::size_t lists, Duration wait)
    : lists_(lists, List{kNone, kNone, wait}) {}

void BulkDeadlines::Reserve(std::size_t count) {
  // Never shrinks, which would cut off links of slots still waiting.
  if (links_.size() < count) links_.resize(count);
}

void BulkDeadlines::Add(std::uint32_t slot, std::size_t list_index, TimePoint sent) {
  Link& link = links_[slot];
  List& list = lists_[list_index];
  link.list = list_index;
  link.sent = sent;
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
  if (link.list == kNoList) return;
  List& list = lists_[link.list];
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
  // Marks the slot as in no list, so a second Remove returns early instead of relinking stale
  // neighbours.
  link = Link{};
}

std::uint32_t BulkDeadlines::PopExpired(TimePoint now) noexcept {
  for (const List& list : lists_) {
    // Lists are tried by number, not by deadline: at 160, a front due at 150 in list 0 goes before
    // one due at 120 in list 1.
    if (list.front != kNone && Deadline(list) <= now) {
      // Copied first, because Remove moves the front on.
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
    if (list.front != kNone && Deadline(list) < earliest) earliest = Deadline(list);
  }
  return earliest;
}

}  // namespace corvane::resolver
