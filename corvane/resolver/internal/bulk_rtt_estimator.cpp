#include "corvane/resolver/internal/bulk_rtt_estimator.h"

#include <algorithm>

namespace corvane::resolver {

namespace {

// The gains of RFC 6298: 1/8 of each new round trip goes into the smoothed one, 1/4 of its
// distance from it into the deviation; the wait allows four deviations.
constexpr int kSmoothingShift = 3;
constexpr int kDeviationShift = 2;
constexpr int kDeviations = 4;
// Enough doublings to reach any ceiling from a wait of 1 ns; more change nothing.
constexpr int kMostDoublings = 63;

}  // namespace

BulkRttEstimator::BulkRttEstimator(Duration floor, Duration ceiling) noexcept
    : floor_(floor), ceiling_(ceiling), wait_(ceiling) {}

void BulkRttEstimator::Sample(Duration round_trip) noexcept {
  round_trip = std::max(round_trip, Duration::zero());
  if (!sampled_) {
    smoothed_ = round_trip;
    deviation_ = round_trip / 2;
    sampled_ = true;
  } else {
    // The deviation is updated with the smoothed round trip from before this sample.
    const Duration distance =
        round_trip > smoothed_ ? round_trip - smoothed_ : smoothed_ - round_trip;
    deviation_ += (distance - deviation_) / (1 << kDeviationShift);
    smoothed_ += (round_trip - smoothed_) / (1 << kSmoothingShift);
  }
  doublings_ = 0;
  Recompute();
}

void BulkRttEstimator::Missed() noexcept {
  if (wait_ >= ceiling_ || doublings_ >= kMostDoublings) return;
  ++doublings_;
  Recompute();
}

void BulkRttEstimator::Recompute() noexcept {
  if (!sampled_) {
    wait_ = ceiling_;
    return;
  }
  Duration wait = smoothed_ + std::max(floor_, kDeviations * deviation_);
  for (int i = 0; i < doublings_ && wait < ceiling_; ++i) wait *= 2;
  wait_ = std::min(wait, ceiling_);
}

}  // namespace corvane::resolver
