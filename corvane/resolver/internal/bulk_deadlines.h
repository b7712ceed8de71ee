#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/automation/internal/clock.h"

namespace corvane::resolver {

// When each query in flight gives up its current try. Every try of one rank (the first, the
// second ...) waits equally long, so the queries of one rank expire in the order they were
// sent: one list per rank, appended at the back and expired from the front, costs O(1) a query,
// and an answered query leaves its list at once (the lists are linked through the slots), so
// what is held never exceeds the queries in flight.
class BulkDeadlines {
 public:
  using TimePoint = automation::WaitClock::time_point;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // `waits[r]`: how long a try of rank r waits.
  explicit BulkDeadlines(std::vector<automation::WaitClock::duration> waits);

  // Room for slots 0 .. count-1.
  void Reserve(std::size_t count);
  // Slot `slot` (in no list) waits from `sent` for the time of rank `rank`.
  void Add(std::uint32_t slot, std::size_t rank, TimePoint sent);
  // The slot leaves its list; nothing happens when it is in none.
  void Remove(std::uint32_t slot) noexcept;
  bool Holds(std::uint32_t slot) const noexcept { return links_[slot].rank != kNoRank; }

  // A slot whose deadline has passed at `now`, removed from its list; kNone when there is none.
  std::uint32_t PopExpired(TimePoint now) noexcept;
  // The earliest deadline of all; nothing held: TimePoint::max().
  TimePoint Earliest() const noexcept;

 private:
  static constexpr std::size_t kNoRank = SIZE_MAX;
  struct Link {
    std::uint32_t previous = kNone;
    std::uint32_t next = kNone;
    std::size_t rank = kNoRank;
    TimePoint deadline{};
  };
  struct List {
    std::uint32_t front = kNone;
    std::uint32_t back = kNone;
  };

  std::vector<automation::WaitClock::duration> waits_;
  std::vector<List> lists_;
  std::vector<Link> links_;
};

}  // namespace corvane::resolver
