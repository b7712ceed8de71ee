#pragma once

#include <chrono>

#include "corvane/automation/internal/clock.h"

namespace corvane::resolver {

// How long a first try to one server waits, learned from that server's round trips as TCP
// learns its retransmission timeout: a smoothed round trip and its mean deviation, updated by
// an answer each round trip, and a wait of the smoothed round trip plus four deviations, but never
// less than the round trip plus `floor` (a steady server's deviation shrinks towards nothing, and a
// margin of nothing would ask again at the first hiccup) and never more than `ceiling`, the
// configured first timeout. Before the first answer the wait is the ceiling; each try left
// unanswered doubles the wait, up to the ceiling, until the next answer, so a server that has
// turned slow or silent is soon waited for as configured again.
class BulkRttEstimator {
 public:
  using Duration = automation::WaitClock::duration;

  // A floor of `ceiling` or more leaves every wait at the ceiling: nothing is learned.
  BulkRttEstimator(Duration floor, Duration ceiling) noexcept;

  // An answer came `round_trip` after the try it answers went out.
  void Sample(Duration round_trip) noexcept;
  // A try went unanswered within its wait.
  void Missed() noexcept;

  // How long a first try waits now.
  Duration Wait() const noexcept { return wait_; }
  Duration SmoothedRoundTrip() const noexcept { return smoothed_; }
  Duration Deviation() const noexcept { return deviation_; }

 private:
  void Recompute() noexcept;

  Duration floor_;
  Duration ceiling_;
  Duration smoothed_{};
  Duration deviation_{};
  bool sampled_ = false;
  int doublings_ = 0;  // tries missed since the last answer
  Duration wait_;
};

}  // namespace corvane::resolver
