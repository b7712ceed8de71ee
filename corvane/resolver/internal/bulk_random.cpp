#include "corvane/resolver/internal/bulk_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace corvane::resolver {

void BulkRandom::Refill() {
  std::size_t filled = 0;
  while (filled < kBlock) {
    // Blocks only while the system gathers its first entropy at boot; a signal may cut it short.
    const ssize_t n = ::getrandom(block_.data() + filled, kBlock - filled, 0);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
  }
  used_ = 0;
}

std::uint16_t BulkRandom::Next16() {
  if (kBlock - used_ < sizeof(std::uint16_t)) Refill();
  std::uint16_t value = 0;
  std::memcpy(&value, block_.data() + used_, sizeof value);
  used_ += sizeof value;
  return value;
}

std::uint32_t BulkRandom::Next32() {
  if (kBlock - used_ < sizeof(std::uint32_t)) Refill();
  std::uint32_t value = 0;
  std::memcpy(&value, block_.data() + used_, sizeof value);
  used_ += sizeof value;
  return value;
}

std::uint32_t BulkRandom::Uniform(std::uint32_t bound) {
  if (bound == 0) return 0;
  // Draws below the largest multiple of bound are spread evenly over the remainders.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    const std::uint32_t r = Next32();
    if (r < limit) return r % bound;
  }
}

}  // namespace corvane::resolver
