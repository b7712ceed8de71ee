#include "corvane/automation/random.h"

namespace corvane::automation {

Random::Random() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  engine_.seed(seed);
}

double Random::Next() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

}  // namespace corvane::automation
