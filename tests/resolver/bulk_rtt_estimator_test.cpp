// The wait a bulk resolver learns from a server's round trips: what samples give, the floor
// and the ceiling, and how unanswered tries lengthen it until the next answer.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "corvane/resolver/internal/bulk_rtt_estimator.h"

namespace corvane::resolver {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(BulkRttEstimatorTest, SamplesGiveTheSmoothedRoundTripPlusFourDeviationsWithinBounds) {
  struct Case {
    const char* what;
    milliseconds floor, ceiling;
    std::vector<nanoseconds> samples;
    int missed;  // tries unanswered after the samples
    nanoseconds wait;
  };
  const std::vector<nanoseconds> steady_10(20, 10ms), steady_30(20, 30ms);
  const Case cases[] = {
      {"no answer yet: the configured wait", 50ms, 2000ms, {}, 0, 2000ms},
      {"no answer and tries missed: still the configured wait", 50ms, 2000ms, {}, 3, 2000ms},
      // A first sample R: smoothed R, deviation R/2.
      {"one quick answer: the floor above its round trip", 50ms, 2000ms, {10ms}, 0, 60ms},
      {"an answer at once: the floor", 50ms, 2000ms, {0ms}, 0, 50ms},
      {"one slower answer: four deviations", 50ms, 2000ms, {100ms}, 0, 300ms},
      {"one answer slower than the ceiling allows", 50ms, 2000ms, {1000ms}, 0, 2000ms},
      // The deviation of R = 50 from 10 is 40: 5 + (40 - 5) / 4; the round trip 10 + 40 / 8.
      {"a second sample, RFC 6298's gains", 50ms, 2000ms, {10ms, 50ms}, 0, 15ms + 55ms},
      {"a steady 10 ms", 50ms, 2000ms, steady_10, 0, 60ms},
      {"a steady 30 ms keeps its margin", 50ms, 2000ms, steady_30, 0, 80ms},
      {"a floor as long as the ceiling: nothing learned", 2000ms, 2000ms, {1ms}, 0, 2000ms},
      {"a floor beyond the ceiling: the ceiling", 5000ms, 1000ms, {1ms}, 0, 1000ms},
      {"each try missed doubles the wait", 50ms, 2000ms, {10ms}, 1, 120ms},
      {"twice", 50ms, 2000ms, {10ms}, 2, 240ms},
      {"up to the ceiling", 50ms, 2000ms, {10ms}, 6, 2000ms},
      {"however often", 50ms, 2000ms, {10ms}, 1000, 2000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BulkRttEstimator rtt(c.floor, c.ceiling);
    for (const nanoseconds sample : c.samples) rtt.Sample(sample);
    for (int i = 0; i < c.missed; ++i) rtt.Missed();
    EXPECT_EQ(rtt.Wait(), c.wait);
  }
}

TEST(BulkRttEstimatorTest, AnAnswerAfterMissedTriesBringsTheLearnedWaitBack) {
  BulkRttEstimator rtt(50ms, 2000ms);
  rtt.Sample(10ms);
  for (int i = 0; i < 10; ++i) rtt.Missed();
  EXPECT_EQ(rtt.Wait(), 2000ms);
  rtt.Sample(10ms);
  // The same round trip again: the deviation shrinks to 3.75 ms, under the floor.
  EXPECT_EQ(rtt.SmoothedRoundTrip(), 10ms);
  EXPECT_EQ(rtt.Deviation(), 3750us);
  EXPECT_EQ(rtt.Wait(), 60ms);
  // A server that turns slow: its late answers raise the wait past them within a few samples.
  for (int i = 0; i < 8; ++i) rtt.Sample(400ms);
  EXPECT_GT(rtt.Wait(), 400ms);
  EXPECT_LE(rtt.Wait(), 2000ms);
}

}  // namespace
}  // namespace corvane::resolver
