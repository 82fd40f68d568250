/*
 * Steps a 32-bit seed and draws bounded values from its upper half, with one sequence shared by
 * all callers.
 */
#include "console/random_sequence.h"

namespace platform {

std::uint16_t RandomSequence::below(std::uint16_t n) {
  // Unsigned arithmetic wraps modulo 2^32 by definition.
  seed_ = seed_ * 134775813u + 1u;
  // The seed has already moved, so a call with 0 still uses up a step.
  if (n == 0) return 0;
  return static_cast<std::uint16_t>((seed_ >> 16) % n);
}

void RandomSequence::seed_from_clock(const ClockTime& time) {
  seed_ = ((std::uint32_t{time.second} * 256u + time.hundredths) << 16) + std::uint32_t{time.hour} * 256u + time.minute;
}

RandomSequence& random_sequence() {
  static RandomSequence sequence;
  return sequence;
}

}  // namespace platform
