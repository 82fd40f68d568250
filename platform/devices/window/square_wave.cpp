#include "devices/window/square_wave.h"

#include <algorithm>

namespace platform {

SquareWave::SquareWave(int sample_rate, std::int16_t amplitude)
    : sample_rate_(std::max(sample_rate, 2)),
      amplitude_(amplitude < 0 ? -static_cast<int>(amplitude) : amplitude),
      ramp_samples_(std::max(1, sample_rate_ * ramp_milliseconds / 1000)) {}

void SquareWave::set_frequency(int hertz) {
  requested_ = hertz;
  const int frequency = std::clamp(hertz, 0, sample_rate_ / 2);
  if (frequency == sounding_) return;
  if (frequency == 0) {
    // The level falls from the sample played last (at an edge the next
    // level is already the other one).
    ramp_from_ = last_;
    ramp_left_ = ramp_samples_;
  } else if (sounding_ == 0) {
    // From silence a tone starts with a fresh half cycle; during a stop ramp
    // it goes on at the full level of the ramp's side, the smaller step.
    level_ = last_ < 0 ? -amplitude_ : amplitude_;
    progress_ = 0;
    ramp_left_ = 0;
  }
  sounding_ = frequency;
}

void SquareWave::generate(std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) samples[i] = next_sample();
}

std::int16_t SquareWave::next_sample() {
  if (sounding_ == 0) {
    if (ramp_left_ == 0) return last_ = 0;
    --ramp_left_;
    last_ = static_cast<std::int16_t>(static_cast<long long>(ramp_from_) * ramp_left_ / ramp_samples_);
    return last_;
  }
  const int out = level_;
  last_ = static_cast<std::int16_t>(out);
  progress_ += 2LL * sounding_;
  if (progress_ >= sample_rate_) {
    // An edge; the rest of the step belongs to the next half cycle.
    progress_ -= sample_rate_;
    level_ = -level_;
  }
  return static_cast<std::int16_t>(out);
}

}  // namespace platform
