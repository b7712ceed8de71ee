// The buffered cryptographic source of identifiers and ports.
#include "corvane/automation/internal/random_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvane::automation {
namespace {

TEST(RandomBlockTest, DrawsStayInRangeAndCoverIt) {
  RandomBlock random;
  std::vector<int> seen(7, 0);
  // More than one block of the source.
  for (int i = 0; i < 5000; ++i) {
    const std::uint32_t r = random.Uniform(7);
    ASSERT_LT(r, 7U);
    ++seen[r];
  }
  for (const int n : seen) EXPECT_GT(n, 500);
  EXPECT_EQ(random.Uniform(0), 0U);
  std::vector<bool> identifiers(65536, false);
  int distinct = 0;
  for (int i = 0; i < 4096; ++i) {
    const std::uint16_t id = random.Next16();
    if (!identifiers[id]) ++distinct;
    identifiers[id] = true;
  }
  EXPECT_GT(distinct, 3900);  // some 120 repeats are expected of 4,096 draws from 65,536
}

}  // namespace
}  // namespace corvane::automation
