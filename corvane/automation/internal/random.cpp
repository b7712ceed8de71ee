/*
 * Fills buffers from the kernel through getrandom and builds 32-bit values and bounded numbers on
 * top, each draw asking the kernel anew.
 */
#include "corvane/automation/internal/random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace corvane::automation {

void FillSecureRandom(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t filled = 0;
  while (filled < size) {
    // A signal may cut a read short; it goes on where it stopped.
    const ssize_t n = ::getrandom(bytes + filled, size - filled, 0);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // An error other than an interruption ends the fill; bytes already written stay in the
      // buffer, which is then only partly random.
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
  }
}

std::uint32_t SecureRandom32() {
  std::uint32_t value = 0;
  FillSecureRandom(&value, sizeof value);
  return value;
}

// UniformBelow may draw again: for a bound of 10 the limit is 4294967290, and the six values from
// there up are rejected.
std::uint32_t SecureUniform(std::uint32_t bound) { return UniformBelow(bound, SecureRandom32); }

}  // namespace corvane::automation
