#include "corvane/automation/random.h"

#include <cmath>

namespace corvane::automation {

Random::Random() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  engine_.seed(seed);
}

double Random::Next() {
  // generate_canonical may round up to exactly 1.0; the drawn ranges assume a fraction below it.
  const double r = std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
  return r < 1.0 ? r : std::nextafter(1.0, 0.0);
}

}  // namespace corvane::automation
