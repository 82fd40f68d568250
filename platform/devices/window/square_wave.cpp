#include "devices/window/square_wave.h"

#include <algorithm>

namespace platform {

SquareWave::SquareWave(int sample_rate, std::int16_t amplitude)
    : sample_rate_(std::max(sample_rate, 2)),
      amplitude_(amplitude < 0 ? -static_cast<int>(amplitude) : amplitude),
      ramp_samples_(std::max(1, sample_rate_ * ramp_milliseconds / 1000)) {}

void SquareWave::set_frequency(int hertz) { requested_ = std::clamp(hertz, 0, sample_rate_ / 2); }

void SquareWave::generate(std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) samples[i] = next_sample();
}

std::int16_t SquareWave::next_sample() {
  if (sounding_ == 0) {
    if (requested_ == 0) {
      if (ramp_left_ == 0) return 0;
      --ramp_left_;
      return static_cast<std::int16_t>(static_cast<long long>(ramp_from_) * ramp_left_ / ramp_samples_);
    }
    // From silence (or from a stop ramp) a tone starts at once.
    sounding_ = requested_;
    level_ = amplitude_;
    progress_ = 0;
    ramp_left_ = 0;
  }
  const int out = level_;
  progress_ += 2LL * sounding_;
  if (progress_ >= sample_rate_) {
    // An edge: the half cycle is whole, so this is where a change may happen.
    progress_ -= sample_rate_;
    if (requested_ != sounding_) {
      progress_ = 0;
      if (requested_ == 0) {
        sounding_ = 0;
        ramp_from_ = level_;
        ramp_left_ = ramp_samples_;
        return static_cast<std::int16_t>(out);
      }
      sounding_ = requested_;
    }
    level_ = -level_;
  }
  return static_cast<std::int16_t>(out);
}

}  // namespace platform
