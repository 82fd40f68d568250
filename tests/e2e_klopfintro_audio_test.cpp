// klopfintro in its real window, heard through SDL's disk audio driver: the
// samples it wrote must hold the speaker's tones in the order and at the
// frequencies the headless device records, each lasting about as long; then
// a typed key ends the scrolling text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/window/square_wave.h"
#include "devices/window/window_device.h"
#include "support/audio_analysis.h"
#include "support/build_kind.h"
#include "support/program_run.h"
#include "support/window_session.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::SoundPart;
using klopf_test::WindowSession;
using klopf_test::WindowWait;

// As the window device opens the audio device.
constexpr int sample_rate = 48000;
constexpr double frequency_tolerance = 0.02;

// One change of the speaker in the headless record, and how long (in
// virtual ms) it lasted until the next one.
struct ExpectedTone {
  int frequency = 0;  // 0: off
  long at_ms = 0;
  long duration_ms = 0;
};

// The changes of tones.log. They start with a silence of no virtual time,
// as the window opens its audio device before the animation starts; the
// last (off) lasts to the end, so it must be heard.
std::vector<ExpectedTone> expected_tones(const ProgramRun& run) {
  std::vector<ExpectedTone> tones{{0, 0, 0}};
  for (const std::string& line : run.lines("tones.log")) {
    std::istringstream fields(line);
    std::string frequency;
    ExpectedTone tone;
    fields >> tone.at_ms >> frequency;
    tone.frequency = frequency == "off" ? 0 : std::stoi(frequency);
    tones.back().duration_ms = tone.at_ms - tones.back().at_ms;
    tones.push_back(tone);
  }
  tones.back().duration_ms = 1;
  return tones;
}

bool matches(const SoundPart& heard, const ExpectedTone& expected) {
  if (heard.frequency == 0 || expected.frequency == 0) return heard.frequency == expected.frequency;
  return std::abs(heard.frequency - expected.frequency) <= frequency_tolerance * expected.frequency;
}

double ms_of(std::size_t samples) { return static_cast<double>(samples) * 1000.0 / sample_rate; }

std::string tone_name(int frequency) { return frequency == 0 ? "silence" : std::to_string(frequency) + " Hz"; }

// For every heard part the expected tone it is, in order. A tone that
// lasted no virtual time (the burst's, whose circles take no time on the
// headless device) may be missing: it may have been replaced before a whole
// half cycle of it was played. Every other tone must be heard, and nothing else.
std::vector<std::size_t> align(const std::vector<SoundPart>& heard, const std::vector<ExpectedTone>& expected) {
  std::vector<std::size_t> index_of;
  std::size_t next = 0;
  for (const SoundPart& part : heard) {
    std::size_t j = next;
    while (j < expected.size() && !matches(part, expected[j]) && expected[j].duration_ms == 0) ++j;
    if (j == expected.size() || !matches(part, expected[j])) {
      ADD_FAILURE() << "heard " << tone_name(part.frequency) << " at " << ms_of(part.start) << " ms where "
                    << (j < expected.size()
                            ? tone_name(expected[j].frequency) + " of " + std::to_string(expected[j].at_ms) + " ms"
                            : std::string("nothing"))
                    << " was expected";
      return {};
    }
    index_of.push_back(j);
    next = j + 1;
  }
  for (std::size_t j = next; j < expected.size(); ++j) {
    if (expected[j].duration_ms == 0) continue;
    ADD_FAILURE() << tone_name(expected[j].frequency) << " of " << expected[j].at_ms << " ms was not heard";
    return {};
  }
  return index_of;
}

// A stretch of the headless timeline and how long its sound may last,
// counted in samples. The disk driver writes a buffer (4 ms) and then
// sleeps its length, so its samples run a little behind the clock on a busy
// machine; a tone also waits for the next audio buffer, and the last one for
// a frame, to start.
struct Stretch {
  const char* what;
  long from_ms, to_ms;  // of the headless record; tones starting in [from, to)
  bool sounding;        // tones, or the silences
  long expected_ms;
  double at_least, at_most;
};

constexpr Stretch stretches[] = {
    {"phases 1 and 2: rising from 452 Hz twice", 0, 2900, true, 2900, 0.85, 1.25},
    {"phase 3: silence", 2900, 3900, false, 1000, 0.85, 1.3},
    {"phases 4 and 5: falling from 538 Hz to 80 Hz", 3900, 15400, true, 11500, 0.85, 1.25},
    {"the final 100 Hz", 15400, 15500, true, 100, 0.85, 1.6},
};

// The measuring itself, on the speaker's own wave: neighbouring tones 2 Hz
// apart, tones shorter than a frame, a silence and a low tone come out as
// played.
TEST(SpeakerSound, SplitsASquareWaveIntoTheTonesPlayed) {
  struct Played {
    int frequency;
    std::size_t samples;
  };
  const Played played[] = {{452, 2400}, {454, 2400}, {456, 2400}, {0, 4800},   {720, 800}, {102, 800},
                           {210, 800},  {538, 2400}, {80, 2400},  {100, 4800}, {0, 4800}};
  platform::SquareWave wave(sample_rate, 6000);
  std::vector<std::int16_t> samples;
  for (const Played& tone : played) {
    wave.set_frequency(tone.frequency);
    const std::size_t at = samples.size();
    samples.resize(at + tone.samples);
    wave.generate(samples.data() + at, tone.samples);
  }
  const std::vector<SoundPart> heard = klopf_test::split_into_tones(samples, sample_rate);
  std::vector<int> frequencies;
  for (const SoundPart& part : heard) frequencies.push_back(part.frequency);
  EXPECT_EQ(frequencies, (std::vector<int>{452, 454, 456, 0, 720, 102, 210, 538, 80, 100, 0}))
      << klopf_test::describe(heard, sample_rate);
}

class KlopfintroWindow : public klopf_test::WindowSessionTest {};

TEST_F(KlopfintroWindow, SpeakerSoundsTheTonesInOrderAndAKeyEndsTheScrollText) {
  const ProgramRun headless = klopf_test::run_program("klopfintro", "wait 20000\nsnap laufschrift\nkey a\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.standard_error;
  const std::vector<ExpectedTone> expected = expected_tones(headless);
  const platform::RgbImage laufschrift = klopf_test::recorded_picture(headless.record_dir, "laufschrift");

  const std::filesystem::path audio = klopf_test::fresh_directory("audio") / "speaker.raw";
  WindowSession session("klopfintro", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}});
  ASSERT_EQ(session.problem(), "");
  // Rows 1 and 16 of the scrolling text stand still: "LOOK AT R17 !" and
  // the reading hint.
  for (const klopf_test::SourceRect row : {klopf_test::SourceRect{0, 15 * 16, 640, 16}, {0, 0, 640, 16}}) {
    const WindowWait shown = session.wait_until_shows(laufschrift, {.only = row});
    ASSERT_TRUE(shown.shown) << "the scrolling text: " << shown.report;
  }
  ASSERT_TRUE(session.type({"a"})) << session.x().last_error();
  // The closing lines stay in the terminal.
  ASSERT_NO_FATAL_FAILURE(
      klopf_test::expect_program_ends(session, "A key in the scrolling text", 0, klopf_test::final_print(headless)));

  const std::vector<std::int16_t> samples = klopf_test::read_samples(audio);
  std::filesystem::remove(audio);
  ASSERT_FALSE(samples.empty()) << "the disk audio driver wrote nothing to " << audio;
  const std::vector<SoundPart> heard = klopf_test::split_into_tones(samples, sample_rate);
  const std::vector<std::size_t> index_of = align(heard, expected);
  ASSERT_EQ(index_of.size(), heard.size()) << "heard: " << klopf_test::describe(heard, sample_rate);

  for (const Stretch& stretch : stretches) {
    double heard_ms = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      const ExpectedTone& tone = expected[index_of[i]];
      // The burst's tones took no virtual time; the stretches are of the timed ones.
      if (tone.duration_ms > 0 && tone.at_ms >= stretch.from_ms && tone.at_ms < stretch.to_ms &&
          (tone.frequency > 0) == stretch.sounding) {
        heard_ms += ms_of(heard[i].length);
      }
    }
    // Of a silence the stream holds only what plays before the speaker rests.
    const auto in_stream_ms = stretch.sounding
                                  ? stretch.expected_ms
                                  : std::min<long>(stretch.expected_ms, platform::speaker_rests_after.count());
    EXPECT_GE(heard_ms, stretch.at_least * static_cast<double>(in_stream_ms)) << stretch.what;
    if (klopf_test::build_keeps_time) {
      EXPECT_LE(heard_ms, stretch.at_most * static_cast<double>(stretch.expected_ms)) << stretch.what;
    }
  }
  // The burst's tones change with every circle drawn; at least most of them
  // must come through.
  std::size_t burst_tones = 0, burst_heard = 0;
  for (const ExpectedTone& tone : expected) burst_tones += tone.frequency > 0 && tone.duration_ms == 0;
  for (std::size_t index : index_of) burst_heard += expected[index].frequency > 0 && expected[index].duration_ms == 0;
  EXPECT_GE(burst_heard * 2, burst_tones)
      << "of the burst's " << burst_tones << " tones " << burst_heard << " were heard";
}

}  // namespace
