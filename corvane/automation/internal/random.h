#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::automation {

// What an attacker must not guess (query identifiers, local ports) comes from the operating
// system's cryptographic source, never from a generator whose state one observation reveals.

// Fills `size` bytes at `out` from that source. Blocks only while the system gathers its first
// entropy at boot; raises std::system_error when the source fails.
void FillSecureRandom(void* out, std::size_t size);

// 32 unpredictable bits.
std::uint32_t SecureRandom32();

// Uniform over [0, bound) from a source of 32-bit draws, without the bias of a plain remainder;
// 0 when bound is 0.
template <class Draw32>
std::uint32_t UniformBelow(std::uint32_t bound, Draw32&& draw) {
  if (bound == 0) return 0;
  // Draws below the largest multiple of bound are spread evenly over the remainders.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    const std::uint32_t r = draw();
    if (r < limit) return r % bound;
  }
}

// Uniform over [0, bound) from SecureRandom32; 0 when bound is 0.
std::uint32_t SecureUniform(std::uint32_t bound);

}  // namespace corvane::automation
