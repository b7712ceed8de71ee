/*
 * Cuts 16- and 32-bit draws from one buffered block through a shared offset, so no byte serves
 * twice.
 */
#include "corvane/automation/internal/random_block.h"

#include <cstring>

#include "corvane/automation/internal/random.h"

namespace corvane::automation {

void RandomBlock::Refill() {
  FillSecureRandom(block_.data(), kBlock);
  // Reset only after the fill: if that throws, spent bytes stay spent.
  used_ = 0;
}

std::uint16_t RandomBlock::Next16() {
  if (kBlock - used_ < sizeof(std::uint16_t)) Refill();
  std::uint16_t value = 0;
  std::memcpy(&value, block_.data() + used_, sizeof value);
  used_ += sizeof value;
  return value;
}

std::uint32_t RandomBlock::Next32() {
  // At offset 4094 the two bytes left are dropped, not joined to the next block.
  if (kBlock - used_ < sizeof(std::uint32_t)) Refill();
  std::uint32_t value = 0;
  std::memcpy(&value, block_.data() + used_, sizeof value);
  used_ += sizeof value;
  return value;
}

std::uint32_t RandomBlock::Uniform(std::uint32_t bound) {
  return UniformBelow(bound, [this] { return Next32(); });
}

}  // namespace corvane::automation
