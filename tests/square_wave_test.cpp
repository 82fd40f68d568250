// The speaker's square wave: exact frequencies, changes at the next sample
// that keep the phase, and a stop without a click.
#include "devices/window/square_wave.h"

#include <cstdlib>
#include <string>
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

// A change at any sample: the level goes on, and the half cycle in progress
// ends when its phase, counted at the old rate and then at the new one, is
// complete.
TEST(SquareWave, TakesANewFrequencyAtTheNextSampleKeepingThePhase) {
  struct Change {
    int from, to;
    std::size_t after;  // samples of `from` before the change
    int partial;        // the length of the half cycle the change falls in
    int next;           // the half cycles after it
  };
  // 1000 Hz: half cycles of 24 samples; 2000 Hz: 12; 500 Hz: 48.
  const Change changes[] = {
      {1000, 2000, 24 * 3 + 12, 12 + 6, 12},  // half way: the other half at twice the speed
      {1000, 500, 24 * 3 + 12, 12 + 24, 48},  // half way: the other half at half the speed
      {1000, 2000, 24 * 3, 12, 12},           // at an edge: a whole new half cycle
      {1000, 1001, 24 * 3 + 23, 24, 24},
  };
  for (const Change& c : changes) {
    platform::SquareWave wave(rate, amplitude);
    wave.set_frequency(c.from);
    std::vector<std::int16_t> samples = play(wave, c.after);
    const std::int16_t before = samples.back();
    wave.set_frequency(c.to);
    EXPECT_EQ(wave.sounding(), c.to);
    const std::vector<std::int16_t> rest = play(wave, static_cast<std::size_t>(c.next) * 8);
    samples.insert(samples.end(), rest.begin(), rest.end());
    const std::vector<int> lengths = half_cycles(samples);
    const std::string what =
        std::to_string(c.from) + " to " + std::to_string(c.to) + " Hz after " + std::to_string(c.after) + " samples";
    // No sample but an edge changes the level.
    if (c.after % 24 != 0) {
      EXPECT_EQ(rest.front(), before) << what;
    }
    for (std::int16_t s : samples) ASSERT_EQ(std::abs(s), amplitude) << what;
    ASSERT_GE(lengths.size(), 8u) << what;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lengths[i], 24) << what << ", half cycle " << i;
    EXPECT_EQ(lengths[3], c.partial) << what;
    for (std::size_t i = 4; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], c.next) << what << ", half cycle " << i;
  }
}

TEST(SquareWave, StopsAtTheNextSampleWithoutAClick) {
  platform::SquareWave wave(rate, amplitude);
  wave.set_frequency(100);  // half cycles of 240 samples
  std::vector<std::int16_t> samples = play(wave, 240 + 100);
  wave.set_frequency(0);
  EXPECT_EQ(wave.sounding(), 0);
  EXPECT_FALSE(wave.silent());
  const std::vector<std::int16_t> rest = play(wave, 1000);
  samples.insert(samples.end(), rest.begin(), rest.end());
  // The level falls from the low half cycle it was in, in small steps, to
  // zero, and stays there.
  const int ramp = rate * platform::SquareWave::ramp_milliseconds / 1000;
  const int largest_step = amplitude / ramp + 1;
  for (std::size_t i = 340; i < samples.size(); ++i) {
    ASSERT_LE(std::abs(samples[i] - samples[i - 1]), largest_step) << i;
    ASSERT_LE(samples[i], 0) << i;
  }
  EXPECT_LT(samples[340], 0);
  EXPECT_EQ(samples[340 + static_cast<std::size_t>(ramp)], 0);
  EXPECT_TRUE(wave.silent());
}

// Right after an edge the wave's next level is already the other one; the
// ramp still starts from the level last played.
TEST(SquareWave, StopsRightAfterAnEdgeFromTheLevelPlayedLast) {
  platform::SquareWave wave(rate, amplitude);
  wave.set_frequency(100);
  const std::vector<std::int16_t> tone = play(wave, 240);  // the whole first, high, half cycle
  wave.set_frequency(0);
  const std::vector<std::int16_t> ramp = play(wave, 200);
  const int largest_step = amplitude / (rate * platform::SquareWave::ramp_milliseconds / 1000) + 1;
  EXPECT_EQ(tone.back(), amplitude);
  EXPECT_LE(std::abs(ramp.front() - tone.back()), largest_step);
  for (std::size_t i = 1; i < ramp.size(); ++i) ASSERT_LE(std::abs(ramp[i] - ramp[i - 1]), largest_step) << i;
  EXPECT_EQ(ramp.back(), 0);
}

TEST(SquareWave, AToneDuringTheStopRampGoesOnFromTheRampsSide) {
  platform::SquareWave wave(rate, amplitude);
  wave.set_frequency(100);
  play(wave, 300);  // in the low half cycle
  wave.set_frequency(0);
  const std::vector<std::int16_t> ramp = play(wave, 20);
  wave.set_frequency(1000);
  const std::vector<std::int16_t> tone = play(wave, 48);
  EXPECT_LT(ramp.back(), 0);
  EXPECT_GT(ramp.back(), -amplitude);
  // The step back to the full level is smaller than the one to the other side.
  EXPECT_EQ(half_cycles(tone), (std::vector<int>{24, 24}));
  EXPECT_EQ(tone.front(), -amplitude);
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
