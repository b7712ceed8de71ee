#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::resolver {

// The order results leave the bulk resolver in, and how many questions may be started. A
// question in flight counts toward the window; once finished it leaves the window and waits here
// to be taken, so a result held back in input order behind a question still waiting for its
// retry takes no place from the questions that could be sent meanwhile. The results waiting here
// are bounded too: a question starts only while fewer than `window` are in flight and fewer than
// `window + depth` are in flight and waiting together, which bounds the memory of both by the
// settings whatever the input.
//
// In input order every question submitted and not yet taken has its place in a ring, by its
// index, with a mark once finished; as they finish, finished ones queue in a ring of their own.
// Both rings grow by doubling and never shrink: no allocation once they are as large as the
// work has needed.
class BulkReorderBuffer {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  BulkReorderBuffer(bool ordered, std::size_t window, std::size_t depth);

  // Whether one more question may start now.
  bool HasRoom() const noexcept {
    return in_flight_ < window_ && in_flight_ + held_ < window_ + depth_;
  }
  // A question is submitted as `slot`, with the next index (0, 1, 2 ...). It may start at once or
  // later, in the order submitted.
  void Submitted(std::uint32_t slot);
  void Started() noexcept { ++in_flight_; }
  // The started question of `index`, in `slot`, has its result.
  void Finished(std::size_t index, std::uint32_t slot);
  // The slot whose result is to be taken next: in input order the oldest question's, once it has
  // finished; as they finish, the first finished. kNone when there is none yet.
  std::uint32_t Next() const noexcept;
  // Takes Next(), which is not kNone.
  void Pop() noexcept;

  std::size_t InFlight() const noexcept { return in_flight_; }
  // Finished and not yet taken.
  std::size_t Held() const noexcept { return held_; }

 private:
  struct Place {
    std::uint32_t slot = kNone;
    bool finished = false;
  };
  // Appends to the ring [front_, back_), growing it when full.
  void Append(Place place);

  bool ordered_;
  std::size_t window_;
  std::size_t depth_;
  std::size_t in_flight_ = 0;
  std::size_t held_ = 0;
  // A power of two long; place p of the sequence sits at p & (size - 1). In input order the
  // sequence is the questions' indexes, so the place of index i is found without a search.
  std::vector<Place> ring_;
  std::size_t front_ = 0;
  std::size_t back_ = 0;
};

}  // namespace corvane::resolver
