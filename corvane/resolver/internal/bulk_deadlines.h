#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/automation/internal/clock.h"

namespace corvane::resolver {

// When each query in flight gives up its current try. The queries wait in lists, and every
// member of one list waits equally long from when it was sent (a list per server and try, whose
// wait follows what that server's answers teach): so a list expires in the order it was
// appended, one list appended at the back and expired from the front costs O(1) a query, and a
// wait that changes moves the deadline of every member at once, those sent already included. An
// answered query leaves its list at once (the lists are linked through the slots), so what is
// held never exceeds the queries in flight, and nothing is allocated once the slots are there.
class BulkDeadlines {
 public:
  using TimePoint = automation::WaitClock::time_point;
  using Duration = automation::WaitClock::duration;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // `lists` lists, each waiting `wait` until told otherwise.
  BulkDeadlines(std::size_t lists, Duration wait);

  // Room for slots 0 .. count-1.
  void Reserve(std::size_t count);
  // How long every member of `list` waits from when it was sent, from now on.
  void SetWait(std::size_t list, Duration wait) noexcept { lists_[list].wait = wait; }
  Duration Wait(std::size_t list) const noexcept { return lists_[list].wait; }
  // Slot `slot` (in no list) waits in `list` from `sent`, which is no earlier than the sending
  // of any member the list holds.
  void Add(std::uint32_t slot, std::size_t list, TimePoint sent);
  // The slot leaves its list; nothing happens when it is in none.
  void Remove(std::uint32_t slot) noexcept;
  bool Holds(std::uint32_t slot) const noexcept { return links_[slot].list != kNoList; }

  // A slot whose deadline has passed at `now`, removed from its list; kNone when there is none.
  std::uint32_t PopExpired(TimePoint now) noexcept;
  // The earliest deadline of all; nothing held: TimePoint::max().
  TimePoint Earliest() const noexcept;

 private:
  static constexpr std::size_t kNoList = SIZE_MAX;
  struct Link {
    std::uint32_t previous = kNone;
    std::uint32_t next = kNone;
    std::size_t list = kNoList;
    TimePoint sent{};
  };
  struct List {
    std::uint32_t front = kNone;
    std::uint32_t back = kNone;
    Duration wait{};
  };
  TimePoint Deadline(const List& list) const noexcept {
    return links_[list.front].sent + list.wait;
  }

  std::vector<List> lists_;
  std::vector<Link> links_;
};

}  // namespace corvane::resolver
