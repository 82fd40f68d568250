#pragma once
// The speaker's sound: a square wave of whole-hertz frequencies, made sample
// by sample. A new frequency is taken at the next sample and keeps the
// wave's phase: the level does not jump, only the next edge comes sooner or
// later, so a change neither clicks nor waits for an edge. A tone stops by
// ramping from its level down to zero, so stopping does not click either.
// Not thread-safe: the audio callback owns it.
#include <cstddef>
#include <cstdint>

namespace platform {

class SquareWave {
 public:
  // A stopping tone falls to zero over this long.
  static constexpr int ramp_milliseconds = 2;

  SquareWave(int sample_rate, std::int16_t amplitude);

  // 0 (or less) is silence. Frequencies above half the sample rate are
  // played at half the sample rate (a half cycle of one sample).
  void set_frequency(int hertz);
  void generate(std::int16_t* samples, std::size_t count);

  // The frequency being played (0 while silent or ramping down), and the
  // one last set, as it was given.
  int sounding() const { return sounding_; }
  int requested() const { return requested_; }
  // Nothing sounding or ramping down: the samples are all zero.
  bool silent() const { return sounding_ == 0 && ramp_left_ == 0; }

 private:
  std::int16_t next_sample();

  int sample_rate_;
  int amplitude_;
  int ramp_samples_;
  int requested_ = 0;
  int sounding_ = 0;
  // Progress through the current half cycle in units of 1/(sample rate) of a
  // half cycle: each sample adds 2 x frequency; a half cycle is complete at
  // sample_rate_. Integer, so the frequency is exact over time; kept across
  // a change of frequency, which is what keeps the phase.
  long long progress_ = 0;
  int level_ = 0;          // +amplitude or -amplitude while sounding
  int ramp_left_ = 0;      // samples of the stop ramp still to play
  int ramp_from_ = 0;      // the level the ramp started at
  std::int16_t last_ = 0;  // the sample played last
};

}  // namespace platform
