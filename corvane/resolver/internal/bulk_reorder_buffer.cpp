#include "corvane/resolver/internal/bulk_reorder_buffer.h"

#include <algorithm>
#include <bit>

namespace corvane::resolver {

namespace {

constexpr std::size_t kFirstRing = 64;

}  // namespace

BulkReorderBuffer::BulkReorderBuffer(bool ordered, std::size_t window, std::size_t depth)
    : ordered_(ordered),
      window_(window),
      depth_(depth),
      // Room from the start for what the settings let wait, up to a size that is cheap to hold
      // for any window; a larger one grows as the work needs it.
      ring_(std::bit_ceil(std::min(std::max(window + depth, kFirstRing), std::size_t{1} << 16))) {}

void BulkReorderBuffer::Append(Place place) {
  if (back_ - front_ == ring_.size()) {
    std::vector<Place> larger(ring_.size() * 2);
    for (std::size_t p = front_; p != back_; ++p) {
      larger[p & (larger.size() - 1)] = ring_[p & (ring_.size() - 1)];
    }
    ring_.swap(larger);
  }
  ring_[back_++ & (ring_.size() - 1)] = place;
}

void BulkReorderBuffer::Submitted(std::uint32_t slot) {
  if (ordered_) Append({slot, false});
}

void BulkReorderBuffer::Finished(std::size_t index, std::uint32_t slot) {
  --in_flight_;
  ++held_;
  if (ordered_) {
    ring_[index & (ring_.size() - 1)].finished = true;
  } else {
    Append({slot, true});
  }
}

std::uint32_t BulkReorderBuffer::Next() const noexcept {
  if (front_ == back_) return kNone;
  const Place& place = ring_[front_ & (ring_.size() - 1)];
  return place.finished ? place.slot : kNone;
}

void BulkReorderBuffer::Pop() noexcept {
  ring_[front_++ & (ring_.size() - 1)] = Place{};
  --held_;
}

}  // namespace corvane::resolver
