// The speaker's square wave: exact frequencies, changes only at the edges of
// the wave, and a stop without a click.
#include "devices/window/square_wave.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int rate = 48000;
constexpr std::int16_t amplitude = 6000;

std::vector<std::int16_t> play(platform::SquareWave& wave, std::size_t count) {
  std::vector<std::int16_t> samples(count);
  wave.generate(samples.data(), count);
  return samples;
}

// The lengths of the runs of equal sign, in samples (silence ends a run;
// the last run may be cut off by the end of the samples).
std::vector<int> half_cycles(const std::vector<std::int16_t>& samples) {
  std::vector<int> lengths;
  int run = 0, sign = 0;
  for (std::int16_t s : samples) {
    const int now = s > 0 ? 1 : s < 0 ? -1 : 0;
    if (now == sign && now != 0) {
      ++run;
      continue;
    }
    if (sign != 0) lengths.push_back(run);
    sign = now;
    run = now != 0 ? 1 : 0;
  }
  if (sign != 0) lengths.push_back(run);
  return lengths;
}

int sign_changes(const std::vector<std::int16_t>& samples) {
  int changes = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
  }
  return changes;
}

TEST(SquareWave, CountsTheSetFrequencyInItsZeroCrossings) {
  for (int hertz : {80, 440, 472, 720, 1000, 5000}) {
    platform::SquareWave wave(rate, amplitude);
    wave.set_frequency(hertz);
    // Ten seconds: two crossings per cycle, within one at either end.
    const std::vector<std::int16_t> samples = play(wave, rate * 10);
    EXPECT_NEAR(sign_changes(samples), 2 * hertz * 10, 1) << hertz << " Hz";
    for (std::int16_t s : samples) ASSERT_EQ(std::abs(s), amplitude) << hertz << " Hz";
  }
}

TEST(SquareWave, StartsAtOnceFromSilence) {
  platform::SquareWave wave(rate, amplitude);
  EXPECT_EQ(play(wave, 100), std::vector<std::int16_t>(100, 0));
  wave.set_frequency(1000);
  const std::vector<std::int16_t> samples = play(wave, 24);
  EXPECT_EQ(samples.front(), amplitude);
  EXPECT_EQ(half_cycles(samples), std::vector<int>{24});
}

TEST(SquareWave, ChangesFrequencyOnlyAtAHalfCycleEdge) {
  // 1000 Hz: half cycles of 24 samples; 2000 Hz: 12.
  platform::SquareWave wave(rate, amplitude);
  wave.set_frequency(1000);
  std::vector<std::int16_t> samples = play(wave, 24 * 3 + 10);  // 10 samples into the 4th half cycle
  wave.set_frequency(2000);
  EXPECT_EQ(wave.sounding(), 1000);
  const std::vector<std::int16_t> rest = play(wave, 12 * 6);
  samples.insert(samples.end(), rest.begin(), rest.end());
  const std::vector<int> lengths = half_cycles(samples);
  // Every half cycle is whole: four of the old length, then only new ones
  // (the last one cut off by the end of the samples).
  ASSERT_GE(lengths.size(), 7u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lengths[i], 24) << i;
  for (std::size_t i = 4; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 12) << i;
  EXPECT_EQ(wave.sounding(), 2000);
}

TEST(SquareWave, StopsAfterTheHalfCycleWithoutAClick) {
  platform::SquareWave wave(rate, amplitude);
  wave.set_frequency(100);  // half cycles of 240 samples
  std::vector<std::int16_t> samples = play(wave, 240 + 100);
  wave.set_frequency(0);
  const std::vector<std::int16_t> rest = play(wave, 1000);
  samples.insert(samples.end(), rest.begin(), rest.end());
  // The second half cycle is played whole...
  for (std::size_t i = 240; i < 480; ++i) ASSERT_EQ(samples[i], -amplitude) << i;
  // ...then the level falls to zero in small steps and stays there.
  const int ramp = rate * platform::SquareWave::ramp_milliseconds / 1000;
  const int largest_step = amplitude / ramp + 1;
  for (std::size_t i = 480; i < samples.size(); ++i) {
    ASSERT_LE(std::abs(samples[i] - samples[i - 1]), largest_step) << i;
    ASSERT_LE(samples[i], 0) << i;
  }
  EXPECT_EQ(samples.back(), 0);
  EXPECT_EQ(wave.sounding(), 0);
}

TEST(SquareWave, TakesOutOfRangeFrequencies) {
  platform::SquareWave wave(rate, amplitude);
  wave.set_frequency(-5);
  EXPECT_EQ(play(wave, 10), std::vector<std::int16_t>(10, 0));
  // Above half the sample rate: the fastest wave there is, one sample per half cycle.
  wave.set_frequency(1193180);
  const std::vector<std::int16_t> samples = play(wave, 6);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{amplitude, -amplitude, amplitude, -amplitude, amplitude, -amplitude}));
}

}  // namespace
