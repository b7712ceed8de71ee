#pragma once

#include <random>

namespace corvane::automation {

// A pseudo-random generator of fractions in [0, 1), seeded once from an unpredictable source.
class Random {
 public:
  Random();
  double Next();

 private:
  std::mt19937_64 engine_;
};

}  // namespace corvane::automation
