// klopfintro in its real window on the virtual clock: the title animation
// runs through without a real second waited for, and the scroll text's steps
// come at their very millisecond: the lower window at a frame's start, the
// upper one 65 ms later, the next frame 75 ms after that, never a
// millisecond early or late.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/virtual_clock_channel.h"
#include "support/window_session.h"

namespace {

using klopf_test::SourceRect;

constexpr int text_rows = 25, row_height = 16, screen_width = 640;
constexpr int upper_row = 9, hint_row = 15, lower_row = 19;
constexpr std::uint64_t upper_step_ms = 65, frame_ms = 65 + 75;
// How far apart the looks are while the test finds the scroll text, and then a frame's step.
constexpr std::uint64_t search_step_ms = 1000, fine_step_ms = 10;
constexpr std::uint64_t longest_search_ms = 60000;

// The window's pixels of one text row (its middle, clear of where two rows
// blend when scaled), to compare two captures.
std::vector<platform::Rgb> row_of(const platform::RgbImage& capture, int row) {
  const int top = row * capture.height / text_rows + capture.height / (4 * text_rows);
  const int bottom = (row + 1) * capture.height / text_rows - capture.height / (4 * text_rows);
  const auto begin = capture.pixels.begin() + static_cast<std::ptrdiff_t>(top) * capture.width;
  return {begin, begin + static_cast<std::ptrdiff_t>(bottom - top) * capture.width};
}

bool same_row(const platform::RgbImage& a, const platform::RgbImage& b, int row) {
  const std::vector<platform::Rgb> first = row_of(a, row), second = row_of(b, row);
  return std::equal(
      first.begin(), first.end(), second.begin(), second.end(),
      [](const platform::Rgb& x, const platform::Rgb& y) { return x.r == y.r && x.g == y.g && x.b == y.b; });
}

class KlopfintroScrollTextWindow : public klopf_test::WindowSessionTest {};

TEST_F(KlopfintroScrollTextWindow, StepsComeAtTheirMillisecondOnTheVirtualClock) {
  const klopf_test::ProgramRun headless =
      klopf_test::run_program("klopfintro", "wait 20000\nsnap laufschrift\nkey a\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.standard_error;
  const platform::RgbImage laufschrift = klopf_test::recorded_picture(headless.record_dir, "laufschrift");

  klopf_test::VirtualClockChannel clock;
  klopf_test::WindowSession session("klopfintro", {{"SDL_AUDIODRIVER", "dummy"}}, {}, klopf_test::default_screen_size,
                                    &clock);
  ASSERT_EQ(session.problem(), "");
  // The program waits at the clock's time having sent what it drew (a
  // frame's send waits for the X server), so one capture shows that time.
  const auto look_at = [&](std::uint64_t ms) {
    EXPECT_TRUE(clock.advance_to(ms)) << ms << " ms: " << clock.trouble();
    std::string error;
    std::optional<platform::RgbImage> captured = klopf_test::capture_window(session.x(), session.window(), &error);
    EXPECT_TRUE(captured) << error;
    return captured.value_or(platform::RgbImage{});
  };

  // The scroll text, found by its reading hint, which stands still.
  std::uint64_t ms = 0;
  platform::RgbImage seen;
  const SourceRect hint{0, hint_row * row_height, screen_width, row_height};
  do {
    ms += search_step_ms;
    seen = look_at(ms);
  } while (ms < longest_search_ms && !klopf_test::compare_frame(seen, laufschrift, {.only = hint}).same());
  ASSERT_LT(ms, longest_search_ms) << "no scroll text";
  // A step of the lower window, and a frame on its next step to the millisecond.
  const std::uint64_t searched_from = ms;
  platform::RgbImage before = seen;
  do {
    ms += fine_step_ms;
    seen = look_at(ms);
  } while (ms < searched_from + frame_ms && same_row(seen, before, lower_row));
  ASSERT_LT(ms, searched_from + frame_ms) << "the lower window stands still";
  ms += frame_ms - fine_step_ms;
  before = look_at(ms);
  do seen = look_at(++ms);
  while (ms < searched_from + 3 * frame_ms && same_row(seen, before, lower_row));
  const std::uint64_t frame_start = ms;
  ASSERT_FALSE(same_row(seen, before, lower_row)) << "no step of the lower window";

  // The frame's start moved the lower window only.
  EXPECT_TRUE(same_row(seen, before, upper_row));
  const platform::RgbImage at_start = seen;
  struct Moment {
    const char* what;
    std::uint64_t after_start_ms;
    bool lower_moved, upper_moved;  // since the frame's start
  };
  const Moment moments[] = {
      {"a millisecond before the upper window's step", upper_step_ms - 1, false, false},
      {"the upper window's step", upper_step_ms, false, true},
      {"a millisecond before the next frame", frame_ms - 1, false, true},
      {"the next frame", frame_ms, true, true},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.what);
    seen = look_at(frame_start + moment.after_start_ms);
    EXPECT_EQ(!same_row(seen, at_start, lower_row), moment.lower_moved);
    EXPECT_EQ(!same_row(seen, at_start, upper_row), moment.upper_moved);
    EXPECT_TRUE(klopf_test::compare_frame(seen, laufschrift, {.only = hint}).same());
  }

  ASSERT_TRUE(session.type({"a"})) << session.x().last_error();
  ASSERT_TRUE(clock.wait_for_keys(1)) << clock.trouble();
  // The closing lines stay in the terminal.
  constexpr std::uint64_t closing_ms = 10000;
  EXPECT_FALSE(clock.advance(closing_ms)) << "still running: " << clock.trouble();
  klopf_test::expect_program_ends(session, "A key in the scroll text", 0, klopf_test::final_print(headless));
}

}  // namespace
