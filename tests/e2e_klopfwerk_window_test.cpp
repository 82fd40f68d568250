// klopfwerk in its real window, used as a person would: keys typed on the
// X server, the picture read back from it. What the window shows must be what
// the headless device records for the same keys at the same clock seconds.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/virtual_clock_channel.h"
#include "support/window_session.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::recorded_picture;
using klopf_test::SourceRect;
using klopf_test::WindowSession;
using klopf_test::WindowWait;
using std::chrono::system_clock;

// The clock second, as the program reads it (the wall clock's whole seconds).
system_clock::time_point start_of_second(system_clock::time_point t) {
  return std::chrono::floor<std::chrono::seconds>(t);
}

// The program reads the clock right after it has drawn a tap's flash box.
// The next tap waits for a second that begins at least this long after the
// box was seen, so that reading surely fell in an earlier second.
constexpr auto clock_read_allowance = std::chrono::milliseconds(250);

// Taps "a" once for every picture in `after_each_tap` (`before` is the one
// before the first tap), each tap in a later clock second than the previous
// tap was answered in, and waits after each for its picture. So every tap is
// time-stamped with a second of its own, as the headless script's taps one
// second apart are. A tap whose picture is the one before (an empty flash
// box after an empty one) cannot be seen answered; it gets a whole second to
// be read before the next tap is typed.
void tap_in_seconds_of_their_own(WindowSession& session, const platform::RgbImage& before,
                                 const std::vector<platform::RgbImage>& after_each_tap) {
  bool last_tap_seen = true;
  for (std::size_t tap = 0; tap < after_each_tap.size(); ++tap) {
    const platform::RgbImage& previous = tap == 0 ? before : after_each_tap[tap - 1];
    const bool visible = klopf_test::compare_frame(after_each_tap[tap], previous).differing > 0;
    ASSERT_TRUE(visible || tap + 1 < after_each_tap.size()) << "the last tap changes nothing to be seen";
    std::this_thread::sleep_until(start_of_second(system_clock::now() + clock_read_allowance) +
                                  std::chrono::seconds(last_tap_seen ? 1 : 2));
    ASSERT_TRUE(session.type({"a"})) << session.x().last_error();
    last_tap_seen = visible;
    if (!visible) continue;
    const WindowWait shown = session.wait_until_shows(after_each_tap[tap]);
    ASSERT_TRUE(shown.shown) << "after tap " << tap + 1 << ": " << shown.report;
  }
}

// Headless script lines for `count` taps one second apart, each followed by
// a snap "tapN".
std::string taps_with_snaps(int count) {
  std::string script;
  for (int tap = 1; tap <= count; ++tap) {
    script += "key a\nsnap tap" + std::to_string(tap) + "\n";
    if (tap < count) script += "wait 1000\n";
  }
  return script;
}

std::vector<platform::RgbImage> tap_pictures(const ProgramRun& run, int count) {
  std::vector<platform::RgbImage> pictures;
  for (int tap = 1; tap <= count; ++tap) {
    pictures.push_back(recorded_picture(run.record_dir, "tap" + std::to_string(tap)));
  }
  return pictures;
}

class KlopfwerkWindow : public klopf_test::WindowSessionTest {};

// On the virtual clock: the keys come at the very milliseconds the headless
// script gives them, taps exactly 500 ms apart at .25 and .75 of a second
// (15 taps in 8 clock seconds: 120 and 8), so every picture, the flash
// boxes' random colours seeded from the clock among them, is the headless
// one, and no real second is waited for.
TEST_F(KlopfwerkWindow, FixRunOnTheVirtualClockShowsWhatTheHeadlessDeviceRecordsAtTheSameTimes) {
  constexpr int taps = 15;
  constexpr std::uint64_t menu_key_ms = 500, first_tap_ms = 1250, tap_interval_ms = 500, settled_ms = 250;
  constexpr std::uint64_t last_tap_ms = first_tap_ms + (taps - 1) * tap_interval_ms;
  constexpr std::uint64_t farewell_key_ms = last_tap_ms + 1000;
  std::string script = "snap menu\nwait 500\nkey 4\nsnap prompt\nwait 750\n";
  for (int tap = 1; tap <= taps; ++tap) {
    script += "key a\nsnap tap" + std::to_string(tap) + "\n";
    if (tap < taps) script += "wait 500\n";
  }
  const ProgramRun headless = klopf_test::run_program("klopfwerk", script + "wait 1000\nkey 5\nsnap farewell\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.standard_error;
  ASSERT_NE(headless.file("texts.log").find(" + 480 90 \"120\"\n"), std::string::npos) << headless.file("texts.log");
  ASSERT_NE(headless.file("texts.log").find(" + 500 290 \"8\"\n"), std::string::npos) << headless.file("texts.log");

  klopf_test::VirtualClockChannel clock;
  WindowSession session("klopfwerk", {{"SDL_AUDIODRIVER", "dummy"}}, {}, klopf_test::default_screen_size, &clock);
  ASSERT_EQ(session.problem(), "");
  ASSERT_TRUE(clock.advance_to(menu_key_ms)) << clock.trouble();
  WindowWait shown = session.wait_until_shows(recorded_picture(headless.record_dir, "menu"));
  ASSERT_TRUE(shown.shown) << "the menu: " << shown.report;
  // Each key typed while the program waits at its time, and taken there.
  std::uint64_t keys = 0;
  const auto key_at = [&](std::uint64_t ms, const std::string& key) {
    ASSERT_TRUE(clock.advance_to(ms)) << clock.trouble();
    ASSERT_TRUE(session.type({key})) << session.x().last_error();
    ASSERT_TRUE(clock.wait_for_keys(++keys)) << key << " at " << ms << " ms: " << clock.trouble();
    EXPECT_EQ(clock.time_ms(), ms) << "the clock moved while the key was on its way";
    ASSERT_TRUE(clock.advance_to(ms + settled_ms)) << clock.trouble();
  };

  ASSERT_NO_FATAL_FAILURE(key_at(menu_key_ms, "4"));
  shown = session.wait_until_shows(recorded_picture(headless.record_dir, "prompt"));
  ASSERT_TRUE(shown.shown) << "the prompt of Fix: " << shown.report;
  for (std::uint64_t tap = 1; tap <= taps; ++tap) {
    ASSERT_NO_FATAL_FAILURE(key_at(first_tap_ms + (tap - 1) * tap_interval_ms, "a"));
    shown = session.wait_until_shows(recorded_picture(headless.record_dir, "tap" + std::to_string(tap)));
    ASSERT_TRUE(shown.shown) << "after tap " << tap << ": " << shown.report;
  }

  ASSERT_NO_FATAL_FAILURE(key_at(farewell_key_ms, "5"));
  // The farewell's prompt on the text screen, for five seconds before its
  // last words (the blinking cursor behind it left out).
  shown = session.wait_until_shows(recorded_picture(headless.record_dir, "farewell"),
                                   {.only = SourceRect{0, 0, 4 * 8, 16}});
  ASSERT_TRUE(shown.shown) << "the farewell's KVR>: " << shown.report;
  constexpr std::uint64_t farewell_ms = 5000;
  ASSERT_TRUE(clock.advance(farewell_ms - settled_ms - 1)) << "the farewell ended early: " << clock.trouble();
  EXPECT_TRUE(session.program().wait(0) == std::nullopt) << "ended before the farewell's five seconds";
  ASSERT_FALSE(clock.advance(farewell_ms));
  EXPECT_TRUE(clock.program_ended()) << clock.trouble();
  klopf_test::expect_program_ends(session, "The menu key 5", 0,
                                  "KVR>jetzt k\xc3\xb6nnen sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH\n"
                                  "KVR\n");
}

// On the real clock: taps in clock seconds of their own, as a person types them.
TEST_F(KlopfwerkWindow, VariabelEchoesTheTypedCountAndTakesThatManyTaps) {
  constexpr int taps = 3;
  const ProgramRun headless =
      klopf_test::run_program("klopfwerk",
                              "snap menu\nwait 500\nkey 2\nsnap prompt\nwait 500\nkey 3\nsnap echo\nwait 500\n"
                              "key <Enter>\nsnap start\nwait 500\n" +
                                  taps_with_snaps(taps) + "wait 1000\nkey 5\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.standard_error;
  const platform::RgbImage prompt = recorded_picture(headless.record_dir, "prompt");
  const platform::RgbImage echo = recorded_picture(headless.record_dir, "echo");
  // The echo stands at the text cursor, which graphics start-up put at the
  // top left corner: the first character cell.
  const SourceRect cursor_cell{0, 0, 8, 16};
  ASSERT_GT(klopf_test::compare_frame(echo, prompt, {.only = cursor_cell}).differing, 0) << "no echo in the first cell";

  WindowSession session("klopfwerk", {{"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_EQ(session.problem(), "");
  WindowWait shown = session.wait_until_shows(recorded_picture(headless.record_dir, "menu"));
  ASSERT_TRUE(shown.shown) << "the menu: " << shown.report;
  ASSERT_TRUE(session.type({"2"})) << session.x().last_error();
  shown = session.wait_until_shows(prompt);
  ASSERT_TRUE(shown.shown) << "the prompt of Variabel: " << shown.report;

  ASSERT_TRUE(session.type({"3"})) << session.x().last_error();
  shown = session.wait_until_shows(echo, {.only = cursor_cell});
  ASSERT_TRUE(shown.shown) << "the echo of the count: " << shown.report;
  shown = session.wait_until_shows(echo);
  ASSERT_TRUE(shown.shown) << "the screen with the echo: " << shown.report;

  ASSERT_TRUE(session.type({"Return"})) << session.x().last_error();
  const platform::RgbImage start = recorded_picture(headless.record_dir, "start");
  shown = session.wait_until_shows(start);
  ASSERT_TRUE(shown.shown) << "the count taken: " << shown.report;
  // The pictures after the first two taps still show the panel's
  // placeholders; the third holds the readout (80 and 40) beside the menu.
  tap_in_seconds_of_their_own(session, start, tap_pictures(headless, taps));
}

}  // namespace
