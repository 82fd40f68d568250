// Runs far longer than the headless device's 600 000 virtual ms limit: the
// intro's scroll text left running for 24 virtual hours comes round exactly
// (the two lines repeat together every 180 x 169 frames) and needs no more
// memory after a day than after an hour; and a key struck late is followed
// by what the program does after it, the limit counting from that key.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

namespace fs = std::filesystem;

// Frame j (from 0) of the scroll text begins at this virtual ms; each frame
// takes the two pauses, 65 and 75 ms.
constexpr std::uint64_t first_frame_ms = 15500;
constexpr std::uint64_t frame_ms = 140;
// The lower line comes round every 180 frames, the upper every 169.
constexpr std::uint64_t cycle_frames = 180 * 169;
constexpr std::uint64_t frames_per_day = 24ull * 3600 * 1000 / frame_ms;

// A snap in the second pause of frame j: both windows of that frame shown.
std::uint64_t snap_time(std::uint64_t frame) { return first_frame_ms + frame * frame_ms + 100; }

struct LongRun {
  std::optional<klopf_test::Ended> ended;
  fs::path record;
  std::string errors;
};

// Snaps "f<j>" at the frames given (in order), then a key after the last.
LongRun run_scroll_text(const std::vector<std::uint64_t>& frames) {
  LongRun run;
  const fs::path dir = klopf_test::fresh_directory("day");
  run.record = dir / "record";
  fs::create_directories(run.record);
  // A day of frames is some 5.5 million calls, about 260 MB of calls.log,
  // written whole (a link to /dev/null would be replaced, not written through).
  std::ostringstream script;
  std::uint64_t cursor = 0;
  for (std::uint64_t frame : frames) {
    script << "wait " << snap_time(frame) - cursor << "\nsnap f" << frame << "\n";
    cursor = snap_time(frame);
  }
  script << "key x\n";
  std::ofstream(dir / "script.txt") << script.str();

  klopf_test::SpawnOptions options;
  options.set = {{"KLOPF_DISPLAY", "headless"},
                 {"KLOPF_SCRIPT", (dir / "script.txt").string()},
                 {"KLOPF_RECORD", run.record.string()}};
  options.unset = {"KLOPF_ADAPTER"};
  klopf_test::SpawnedProgram program("klopfintro", options);
  run.ended = program.wait(120);
  run.errors = program.errors();
  return run;
}

void expect_same_snap(const LongRun& run, std::uint64_t early, std::uint64_t late) {
  for (const char* kind : {".txt", ".png"}) {
    const std::string a =
        klopf_test::read_file(run.record / std::string("f").append(std::to_string(early)).append(kind));
    const std::string b =
        klopf_test::read_file(run.record / std::string("f").append(std::to_string(late)).append(kind));
    EXPECT_FALSE(a.empty()) << early << kind;
    EXPECT_TRUE(a == b) << "frame " << late << " differs from frame " << early << " (" << kind << ")";
  }
}

TEST(ScrollTextForADay, ComesRoundExactlyAndNeedsNoMoreMemory) {
  // Frames a whole number of cycles apart show the same screen: the first
  // frame and the 102nd (the lower window at the start of its tail) against
  // the same frames 20 cycles (23.7 hours) later, and the last frame of the
  // day against the frame as many cycles before it.
  const std::uint64_t later = 20 * cycle_frames, last = 617000;  // 23 h 59 min 40 s in
  const std::uint64_t last_early = last % cycle_frames;
  ASSERT_LT(last, frames_per_day);
  ASSERT_LT(101u, last_early);
  const LongRun day = run_scroll_text({0, 101, last_early, later, later + 101, last});
  ASSERT_TRUE(day.ended) << "a day did not pass within 120 s";
  EXPECT_EQ(day.ended->exit_code, 0) << day.errors;
  expect_same_snap(day, 0, later);
  expect_same_snap(day, 101, later + 101);
  expect_same_snap(day, last_early, last);
  EXPECT_FALSE(klopf_test::read_file(day.record / "f0.txt") == klopf_test::read_file(day.record / "f101.txt"));
  const std::string final_state = klopf_test::read_file(day.record / "final.json");
  EXPECT_NE(final_state.find("\"virtual_ms\": " + std::to_string(first_frame_ms + (last + 1) * frame_ms) + ","),
            std::string::npos)
      << final_state;
  EXPECT_GT(fs::file_size(day.record / "calls.log"), 200'000'000u);

  // An hour's run, with snaps as well.
  const std::uint64_t hour = 3600 * 1000 / frame_ms;
  const LongRun an_hour = run_scroll_text({0, 101, hour});
  ASSERT_TRUE(an_hour.ended);
  EXPECT_EQ(an_hour.ended->exit_code, 0) << an_hour.errors;
  // 617 000 frames more: even a leak of two bytes a frame would show.
  EXPECT_LE(day.ended->max_rss_kb, an_hour.ended->max_rss_kb + 1024)
      << "a day: " << day.ended->max_rss_kb << " kB, an hour: " << an_hour.ended->max_rss_kb << " kB";
}

TEST(LateKeys, TheTimeLimitCountsFromTheLastKey) {
  // The menu's "5" after 700 s: the farewell's five-second pause still runs.
  const klopf_test::ProgramRun late = klopf_test::run_program("klopfwerk", "wait 700000\nkey 5\n");
  EXPECT_EQ(late.exit_code, 0) << late.standard_error;
  EXPECT_EQ(late.screen().substr(0, 4), "KVR>");
  // A program that never ends by itself is still ended, 600 s after the key.
  klopf_test::RunOptions options;
  options.arguments = {"pause"};
  const klopf_test::ProgramRun endless = klopf_test::run_program("klopf_probe", "wait 700000\nkey a\n", options);
  EXPECT_EQ(endless.exit_code, 3);
  EXPECT_NE(endless.standard_error.find("headless: virtual time limit"), std::string::npos) << endless.standard_error;
  EXPECT_NE(endless.final_json().find("\"virtual_ms\": 1300100,"), std::string::npos) << endless.final_json();
}

}  // namespace
