#pragma once

#include <cstdint>

namespace corvane::automation {

// What an attacker must not guess (query identifiers, local ports) comes from the operating
// system's cryptographic source, never from a generator whose state one observation reveals.

// 32 unpredictable bits.
std::uint32_t SecureRandom32();

// Uniform over [0, bound), without the bias of a plain remainder; 0 when bound is 0.
std::uint32_t SecureUniform(std::uint32_t bound);

}  // namespace corvane::automation
