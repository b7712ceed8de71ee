// The bulk resolver's order of results and its room to start questions: results finished out of
// order wait, out of the window, and leave strictly in input order (or as they finished), and the
// room stays within the window in flight and window + depth in flight and waiting together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <vector>

#include "corvane/resolver/internal/bulk_reorder_buffer.h"

namespace corvane::resolver {
namespace {

constexpr std::uint32_t kNone = BulkReorderBuffer::kNone;

TEST(BulkReorderBufferTest, FinishedResultsWaitOutOfTheWindowAndLeaveInInputOrder) {
  // A window of 2 and 2 more results. Slot s holds question s.
  BulkReorderBuffer order(true, 2, 2);
  for (std::uint32_t s = 0; s < 6; ++s) order.Submitted(s);
  order.Started();                // 0
  order.Started();                // 1
  EXPECT_FALSE(order.HasRoom());  // the window is in flight
  order.Finished(1, 1);
  EXPECT_EQ(order.Next(), kNone);  // 0 is still out
  EXPECT_TRUE(order.HasRoom());    // 1 waits beside the window
  order.Started();                 // 2
  order.Finished(2, 2);
  order.Started();                // 3
  EXPECT_FALSE(order.HasRoom());  // 2 in flight, 2 waiting: the window and its depth
  order.Finished(3, 3);
  EXPECT_EQ(order.InFlight(), 1U);
  EXPECT_EQ(order.Held(), 3U);
  EXPECT_FALSE(order.HasRoom());  // 1 in flight and 3 waiting: no more may wait
  EXPECT_EQ(order.Next(), kNone);
  order.Finished(0, 0);
  std::vector<std::uint32_t> taken;
  while (order.Next() != kNone) {
    taken.push_back(order.Next());
    order.Pop();
  }
  EXPECT_EQ(taken, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(order.HasRoom());
  EXPECT_EQ(order.Held(), 0U);
}

TEST(BulkReorderBufferTest, NoDepthKeepsFinishedResultsInTheWindow) {
  BulkReorderBuffer order(true, 2, 0);
  for (std::uint32_t s = 0; s < 3; ++s) order.Submitted(s);
  order.Started();
  order.Started();
  order.Finished(1, 1);
  EXPECT_FALSE(order.HasRoom());  // 1 waits in the window, behind 0
  order.Finished(0, 0);
  EXPECT_FALSE(order.HasRoom());
  order.Pop();
  EXPECT_TRUE(order.HasRoom());
}

// Random work against a plain model, in both orders, with far more questions queued than the
// rings first hold, so that they grow while their contents wrap around.
TEST(BulkReorderBufferTest, AgreesWithAModelThroughRandomWork) {
  for (const bool ordered : {true, false}) {
    SCOPED_TRACE(ordered ? "in input order" : "as they finish");
    constexpr std::size_t kWindow = 7, kDepth = 20;
    BulkReorderBuffer order(ordered, kWindow, kDepth);
    struct Question {
      std::uint32_t slot;
      bool finished = false;
    };
    std::map<std::size_t, Question> not_taken;  // by index
    std::deque<std::size_t> finished_fifo;      // indexes, as they finished
    std::vector<std::size_t> in_flight;         // indexes
    std::size_t next_index = 0, next_start = 0, held = 0;
    std::mt19937 random(11);
    for (int step = 0; step < 200000; ++step) {
      const unsigned what = random() % 8;
      if (what < 2 && not_taken.size() < 3000) {
        const auto slot = static_cast<std::uint32_t>(random() % 100000);
        order.Submitted(slot);
        not_taken[next_index++] = {slot};
      } else if (what < 4) {
        // The engine starts the oldest waiting question whenever there is room.
        ASSERT_EQ(order.HasRoom(),
                  in_flight.size() < kWindow && in_flight.size() + held < kWindow + kDepth);
        if (order.HasRoom() && next_start < next_index) {
          order.Started();
          in_flight.push_back(next_start++);
        }
      } else if (what < 6 && !in_flight.empty()) {
        const std::size_t at = random() % in_flight.size();
        const std::size_t index = in_flight[at];
        in_flight[at] = in_flight.back();
        in_flight.pop_back();
        not_taken[index].finished = true;
        finished_fifo.push_back(index);
        ++held;
        order.Finished(index, not_taken[index].slot);
      } else {
        std::size_t index = SIZE_MAX;
        if (ordered && !not_taken.empty() && not_taken.begin()->second.finished) {
          index = not_taken.begin()->first;
        }
        if (!ordered && !finished_fifo.empty()) index = finished_fifo.front();
        const std::uint32_t expected = index == SIZE_MAX ? kNone : not_taken[index].slot;
        ASSERT_EQ(order.Next(), expected) << "step " << step;
        if (expected == kNone) continue;
        order.Pop();
        --held;
        not_taken.erase(index);
        finished_fifo.erase(std::find(finished_fifo.begin(), finished_fifo.end(), index));
      }
      ASSERT_EQ(order.InFlight(), in_flight.size());
      ASSERT_EQ(order.Held(), held);
    }
  }
}

}  // namespace
}  // namespace corvane::resolver
