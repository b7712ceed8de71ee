#include "corvane/automation/internal/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

namespace corvane::automation {

std::uint32_t SecureRandom32() {
  std::uint32_t value = 0;
  auto* out = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    // Blocks only while the system gathers its first entropy at boot; a signal may cut it short.
    const ssize_t n = ::getrandom(out + filled, sizeof value - filled, 0);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
  }
  return value;
}

std::uint32_t SecureUniform(std::uint32_t bound) {
  if (bound == 0) return 0;
  // Draws below the largest multiple of bound are spread evenly over the remainders.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    const std::uint32_t r = SecureRandom32();
    if (r < limit) return r % bound;
  }
}

}  // namespace corvane::automation
