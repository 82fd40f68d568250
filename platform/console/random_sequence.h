#pragma once
// The console's pseudo-random sequence: a 32-bit linear congruential seed,
// 0 at program start, so every run shows the same sequence until reseeded.
#include <cstdint>

#include "platform/pc_types.h"

namespace platform {

class RandomSequence {
 public:
  // Advances the seed and gives a value below n (0 for n = 0).
  std::uint16_t below(std::uint16_t n);
  void seed_from_clock(const ClockTime& time);
  std::uint32_t seed() const { return seed_; }
  void set_seed(std::uint32_t seed) { seed_ = seed; }

 private:
  std::uint32_t seed_ = 0;
};

RandomSequence& random_sequence();

}  // namespace platform
