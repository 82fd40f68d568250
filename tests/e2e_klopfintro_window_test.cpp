// klopfintro in its real window on the virtual clock: the title animation
// runs through at once, and the scroll text's steps come at the very
// milliseconds the headless device records them, the lower window at a
// frame's start and the upper one 65 ms after, never a millisecond early.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/virtual_clock_channel.h"
#include "support/window_session.h"

namespace {

using klopf_test::recorded_picture;
using klopf_test::WindowWait;

// The second frame of the scroll text: its lower window moves at its start,
// the upper one 65 ms later (after 15.5 s of animation, 65 + 75 ms a frame).
constexpr std::uint64_t second_frame_ms = 15500 + 65 + 75;
constexpr std::uint64_t upper_step_ms = 65;

// When the window must show each picture, and when the headless script
// snaps it: a snap at a time shows the screen before what the program does
// at that time, so the pictures of a step are snapped a millisecond after it.
struct Moment {
  const char* snap;
  std::uint64_t ms;
  std::uint64_t snap_ms;
};
const std::vector<Moment> moments = {
    {"before_the_frame", second_frame_ms - 1, second_frame_ms - 1},
    {"lower_moved", second_frame_ms, second_frame_ms + 1},
    {"upper_not_yet", second_frame_ms + upper_step_ms - 1, second_frame_ms + upper_step_ms - 1},
    {"upper_moved", second_frame_ms + upper_step_ms, second_frame_ms + upper_step_ms + 1},
};
constexpr std::size_t lower_row = 19, upper_row = 9;

class KlopfintroScrollTextWindow : public klopf_test::WindowSessionTest {};

TEST_F(KlopfintroScrollTextWindow, ScrollTextStepsComeAtTheirMillisecondOnTheVirtualClock) {
  std::string script;
  std::uint64_t at = 0;
  for (const Moment& moment : moments) {
    script += "wait " + std::to_string(moment.snap_ms - at) + "\nsnap " + moment.snap + "\n";
    at = moment.snap_ms;
  }
  const klopf_test::ProgramRun headless = klopf_test::run_program("klopfintro", script + "wait 20\nkey x\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.standard_error;
  const auto row = [&](const char* snap, std::size_t index) {
    return headless.lines(std::string(snap) + ".txt").at(index);
  };
  // What each moment is: one window moved, then the other.
  ASSERT_NE(row("before_the_frame", lower_row), row("lower_moved", lower_row));
  ASSERT_EQ(row("lower_moved", upper_row), row("upper_not_yet", upper_row));
  ASSERT_EQ(row("lower_moved", lower_row), row("upper_not_yet", lower_row));
  ASSERT_NE(row("upper_not_yet", upper_row), row("upper_moved", upper_row));

  klopf_test::VirtualClockChannel clock;
  klopf_test::WindowSession session("klopfintro", {{"SDL_AUDIODRIVER", "dummy"}}, {},
                                    klopf_test::default_screen_size, &clock);
  ASSERT_EQ(session.problem(), "");
  for (const Moment& moment : moments) {
    ASSERT_TRUE(clock.advance_to(moment.ms)) << moment.snap << ": " << clock.trouble();
    const WindowWait shown = session.wait_until_shows(recorded_picture(headless.record_dir, moment.snap));
    ASSERT_TRUE(shown.shown) << moment.snap << " at " << moment.ms << " ms: " << shown.report;
  }
  ASSERT_TRUE(session.type({"x"})) << session.x().last_error();
  ASSERT_TRUE(clock.wait_for_keys(1)) << clock.trouble();
  // The closing lines, and the end.
  constexpr std::uint64_t closing_ms = 10000;
  ASSERT_FALSE(clock.advance(closing_ms));
  klopf_test::expect_program_ends(session, "The key after the scroll text", 0, klopf_test::final_print(headless));
}

}  // namespace
