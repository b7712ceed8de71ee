#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane::automation {

// Unpredictable numbers for a stream of queries: identifiers and local ports come from the
// system's cryptographic source, read a block at a time, so that thousands of queries cost a
// handful of getrandom calls instead of one each. One per user, never shared between threads.
class RandomBlock {
 public:
  // 16 unpredictable bits.
  std::uint16_t Next16();
  // Uniform over [0, bound), without the bias of a plain remainder; 0 when bound is 0.
  std::uint32_t Uniform(std::uint32_t bound);

 private:
  std::uint32_t Next32();
  void Refill();

  static constexpr std::size_t kBlock = 4096;
  std::array<unsigned char, kBlock> block_{};
  std::size_t used_ = kBlock;  // everything used: the first draw reads a block
};

}  // namespace corvane::automation
