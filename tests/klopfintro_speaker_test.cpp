// The speaker's course through the intro's title animation, tone by tone,
// with the virtual time at which each change is heard.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace {

using klopf_test::run_program;

// A run of tones 50 ms apart, each `step_hz` from the one before.
struct ToneRun {
  int start_ms;
  int first_hz;
  int step_hz;
  int count;
};

// Each sweep step sounds the right edge of the next figure: phases 1 and 2
// grow from x2 = 450, phase 4 shrinks from 540 after a second of silence,
// phase 5 falls from 472 to 80 Hz.
constexpr ToneRun sweep_tones[] = {
    {0, 452, 2, 45},
    {2250, 452, 2, 13},
    {3900, 538, -2, 34},
    {5600, 470, -2, 196},
};
constexpr int silence_after_run[] = {-1, 2900, -1, 15400};
constexpr int burst_ms = 15400;

std::string at(int ms, int hz) { return std::to_string(ms) + " " + std::to_string(hz); }
std::string off_at(int ms) { return std::to_string(ms) + " off"; }

// The burst's accumulator: the sum of the radii 0, 6 ... 438, cut back to 0
// once past 720. 18 Hz or less leaves the speaker as it was.
std::vector<int> burst_frequencies() {
  std::vector<int> heard;
  int accumulator = 0;
  for (int radius = 0; radius < 444; radius += 6) {
    accumulator += radius;
    if (accumulator > 720) accumulator = 0;
    if (accumulator > 18) heard.push_back(accumulator);
  }
  return heard;
}

std::vector<std::string> expected_tones() {
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) {
    const ToneRun& run = sweep_tones[i];
    for (int k = 0; k < run.count; ++k) lines.push_back(at(run.start_ms + 50 * k, run.first_hz + run.step_hz * k));
    if (silence_after_run[i] >= 0) lines.push_back(off_at(silence_after_run[i]));
  }
  for (int hz : burst_frequencies()) lines.push_back(at(burst_ms, hz));
  lines.push_back(at(burst_ms, 100));
  lines.push_back(off_at(burst_ms + 100));
  return lines;
}

TEST(KlopfintroSpeaker, EveryToneAndSilenceOfTheAnimationInOrder) {
  // A key waiting from the start ends the scroll text after one frame.
  const auto run = run_program("klopfintro", "key x\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(run.lines("tones.log"), expected_tones());
}

TEST(KlopfintroSpeaker, BurstFollowsTheWrappingAccumulator) {
  const auto run = run_program("klopfintro", "key x\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  // The tones heard at the burst's instant, without the closing 100 Hz.
  std::vector<std::string> heard;
  for (const std::string& line : run.lines("tones.log")) {
    if (line.rfind("15400 ", 0) == 0 && line != "15400 off") heard.push_back(line.substr(6));
  }
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), "100");
  heard.pop_back();
  // Silent for radii 0, 6 and 12; 720 itself is sounded; the first reset (at
  // radius 96) keeps 720 sounding until 102 comes.
  const std::vector<std::string> first{"36",  "60",  "90",  "126", "168", "216", "270", "330", "396", "468",
                                       "546", "630", "720", "102", "210", "324", "444", "570", "702", "144"};
  const std::vector<std::string> last{"384", "396", "408", "420", "432"};
  ASSERT_GE(heard.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + std::ssize(first)), first);
  EXPECT_EQ(std::vector<std::string>(heard.end() - std::ssize(last), heard.end()), last);
}

}  // namespace
