// The window device: its table of keys, and the real thing in a virtual X
// display: keys typed with xdotool reach the program as PC key codes, and
// the window shows what the headless device records for the same keys.
#include <SDL_keyboard.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/window/sdl_key_codes.h"
#include "devices/window/square_wave.h"
#include "recording/png_image.h"
#include "support/audio_analysis.h"
#include "support/build_kind.h"
#include "support/program_run.h"
#include "support/virtual_display.h"
#include "support/window_first_frame.h"
#include "support/window_session.h"

namespace {

using klopf_test::ComparedPixels;
using klopf_test::SourceRect;
using klopf_test::WindowSession;
using platform::PcKey;

// ---------------------------------------------------------------- key table

struct KeyCase {
  SDL_Keycode key;
  std::uint16_t modifiers;
  std::optional<PcKey> expected;
};

TEST(SdlKeyCodes, GivesPcCodesForKeysWithoutCharacters) {
  const KeyCase cases[] = {
      {SDLK_RETURN, KMOD_NONE, PcKey{13, false}},
      {SDLK_KP_ENTER, KMOD_NUM, PcKey{13, false}},
      {SDLK_ESCAPE, KMOD_NONE, PcKey{27, false}},
      {SDLK_BACKSPACE, KMOD_NONE, PcKey{8, false}},
      {SDLK_TAB, KMOD_LSHIFT, PcKey{9, false}},
      {SDLK_a, KMOD_LCTRL, PcKey{1, false}},
      {SDLK_z, KMOD_RCTRL | KMOD_SHIFT, PcKey{26, false}},
      {SDLK_F1, KMOD_NONE, PcKey{59, true}},
      {SDLK_F10, KMOD_NONE, PcKey{68, true}},
      {SDLK_F11, KMOD_NONE, PcKey{133, true}},
      {SDLK_F12, KMOD_NONE, PcKey{134, true}},
      {SDLK_UP, KMOD_NONE, PcKey{72, true}},
      {SDLK_DOWN, KMOD_NONE, PcKey{80, true}},
      {SDLK_LEFT, KMOD_NONE, PcKey{75, true}},
      {SDLK_RIGHT, KMOD_NONE, PcKey{77, true}},
      {SDLK_HOME, KMOD_NONE, PcKey{71, true}},
      {SDLK_END, KMOD_NONE, PcKey{79, true}},
      {SDLK_PAGEUP, KMOD_NONE, PcKey{73, true}},
      {SDLK_PAGEDOWN, KMOD_NONE, PcKey{81, true}},
      {SDLK_INSERT, KMOD_NONE, PcKey{82, true}},
      {SDLK_DELETE, KMOD_NONE, PcKey{83, true}},
      // The keypad moves the cursor while Num Lock is off, and types digits
      // (as text input) while it is on.
      {SDLK_KP_8, KMOD_NONE, PcKey{72, true}},
      {SDLK_KP_PERIOD, KMOD_NONE, PcKey{83, true}},
      {SDLK_KP_8, KMOD_NUM, std::nullopt},
      // Characters come as text input, not from this table.
      {SDLK_a, KMOD_NONE, std::nullopt},
      {SDLK_a, KMOD_SHIFT, std::nullopt},
      {SDLK_SPACE, KMOD_NONE, std::nullopt},
      {SDLK_1, KMOD_NONE, std::nullopt},
      // AltGr reported as Ctrl+Alt types the layout's character (AltGr+Q is @).
      {SDLK_q, KMOD_LCTRL | KMOD_LALT, std::nullopt},
      {SDLK_LSHIFT, KMOD_SHIFT, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(platform::pc_key_for(c.key, c.modifiers), c.expected)
        << SDL_GetKeyName(c.key) << " with modifiers " << c.modifiers;
  }
}

TEST(SdlKeyCodes, KeepsBreakFullScreenAndScreenshotToThemselves) {
  EXPECT_TRUE(platform::is_break_press(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL));
  EXPECT_FALSE(platform::is_break_press(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE));
  EXPECT_FALSE(platform::is_break_press(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL));
  EXPECT_TRUE(platform::is_full_screen_toggle(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(platform::is_full_screen_toggle(SDLK_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(platform::is_full_screen_toggle(SDLK_RETURN, KMOD_NONE));
  EXPECT_TRUE(platform::is_screenshot_press(SDLK_F5, KMOD_LCTRL));
  EXPECT_TRUE(platform::is_screenshot_press(SDLK_F5, KMOD_RCTRL | KMOD_SHIFT));
  EXPECT_FALSE(platform::is_screenshot_press(SDLK_F5, KMOD_NONE));
  EXPECT_FALSE(platform::is_screenshot_press(SDLK_F6, KMOD_LCTRL));
}

// ------------------------------------------------------------ the tests

// One key for xdotool, the same key in a headless script, and the codes
// the program reads.
struct TypedKey {
  const char* xdotool;
  const char* script;
  const char* codes;
};

constexpr TypedKey typed_keys[] = {
    {"a", "a", "97 "},
    {"shift+a", "A", "65 "},
    {"adiaeresis", "\xC3\xA4", "132 "},
    {"space", "<Space>", "32 "},
    {"Return", "<Enter>", "13 "},
    {"Escape", "<Esc>", "27 "},
    {"BackSpace", "<Backspace>", "8 "},
    {"Tab", "<Tab>", "9 "},
    {"ctrl+b", "<Ctrl-B>", "2 "},
    {"ctrl+z", "<Ctrl-Z>", "26 "},
    // Alt+Enter switches to full screen and back, and is no key.
    {"alt+Return alt+Return", "", ""},
    {"F1", "<F1>", "0 59 "},
    {"F10", "<F10>", "0 68 "},
    {"F11", "<F11>", "0 133 "},
    {"F12", "<F12>", "0 134 "},
    {"Up", "<Up>", "0 72 "},
    {"Down", "<Down>", "0 80 "},
    {"Left", "<Left>", "0 75 "},
    {"Right", "<Right>", "0 77 "},
    {"Home", "<Home>", "0 71 "},
    {"End", "<End>", "0 79 "},
    {"Prior", "<PgUp>", "0 73 "},
    {"Next", "<PgDn>", "0 81 "},
    {"Insert", "<Ins>", "0 82 "},
    {"Delete", "<Del>", "0 83 "},
};

class WindowDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!klopf_test::VirtualDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(klopf_test::XCommands::installed()) << "xdotool is needed (scripts/install-deps)";
    ASSERT_TRUE(klopf_test::window_capture_installed()) << "xwd (x11-apps) is needed (scripts/install-deps)";
  }

  // Captures the window until it shows `expected` in a black letterbox.
  static void expect_window_shows(WindowSession& session, const platform::RgbImage& expected,
                                  ComparedPixels compared = {}) {
    compared.letterbox = true;
    const klopf_test::WindowWait shown = session.wait_until_shows(expected, compared);
    EXPECT_TRUE(shown.shown) << "the window never showed the expected picture: " << shown.report;
  }
};

// The probe's exit code; nothing when it has not ended within 30 s.
std::optional<int> exit_code_of(WindowSession& session) {
  const std::optional<klopf_test::Ended> ended = session.program().wait(30);
  if (!ended) return std::nullopt;
  return ended->exit_code;
}

// What the headless device records for the same keys: the snap "shown".
platform::RgbImage headless_picture(const std::string& mode, const std::string& script_keys) {
  klopf_test::RunOptions options;
  options.arguments = {mode};
  const klopf_test::ProgramRun run =
      klopf_test::run_program("klopf_device_probe", "key " + script_keys + "\nsnap shown\n", options);
  return klopf_test::recorded_picture(run.record_dir, "shown");
}

TEST_F(WindowDevice, TypedKeysArriveAsPcCodesAndTheWindowShowsTheTextScreen) {
  std::vector<std::string> xdotool_keys;
  std::string script_keys, codes;
  for (const TypedKey& key : typed_keys) {
    std::stringstream words(key.xdotool);
    for (std::string word; words >> word;) xdotool_keys.push_back(word);
    script_keys += key.script;
    codes += key.codes;
  }
  const platform::RgbImage expected = headless_picture("keys", script_keys);
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 400);

  WindowSession session("klopf_device_probe", {}, {"keys"});
  ASSERT_EQ(session.problem(), "");
  ASSERT_TRUE(session.type(xdotool_keys)) << "xdotool could not type: " << session.x().last_error();

  // The codes fill the first row and a part of the second: the cursor's
  // cell after them blinks and is left out.
  const int cursor = static_cast<int>(codes.size());
  const SourceRect cursor_cell{cursor % 80 * 8, cursor / 80 * 16, 8, 16};
  expect_window_shows(session, expected, {.except = cursor_cell});

  // A window that is not 4:3 shows the picture in a black letterbox (the
  // window stays inside the screen, which is all xwd can capture).
  ASSERT_TRUE(session.x().run({"xdotool", "windowsize", "--sync", session.window(), "1400", "1000"}))
      << session.x().last_error();
  expect_window_shows(session, expected, {.except = cursor_cell});

  // Ctrl+Break ends the program; its last words stay in standard output.
  ASSERT_TRUE(session.type({"ctrl+Pause"})) << "xdotool could not type: " << session.x().last_error();
  EXPECT_EQ(exit_code_of(session), 255);
  const std::string printed = session.program().output();
  // The print trims the blank after the last code of the row.
  EXPECT_EQ(printed.substr(0, printed.find('\n')) + " ", codes.substr(0, 80));
  EXPECT_NE(printed.find("^C"), std::string::npos) << printed;
}

TEST_F(WindowDevice, ShowsTheGraphicsScreenPixelForPixel) {
  const platform::RgbImage expected = headless_picture("picture", "12");
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 480);

  WindowSession session("klopf_device_probe", {}, {"picture"});
  ASSERT_EQ(session.problem(), "");
  ASSERT_TRUE(session.type({"1", "2"})) << "xdotool could not type: " << session.x().last_error();
  expect_window_shows(session, expected);

  // SIGTERM is a break too.
  session.program().signal(SIGTERM);
  EXPECT_EQ(exit_code_of(session), 255);
}

TEST_F(WindowDevice, OpensShowingTheProgramsFirstPicture) {
  // The probe's picture is on a blue background; the blank text screen of
  // the window's open and the screen initgraph clears are black. Neither is
  // ever shown: the window opens with the first picture.
  klopf_test::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  // Background in every frame of the picture: away from its lines, circle,
  // text and bars.
  constexpr int background_x = 600, background_y = 50;
  const std::optional<std::uint32_t> colour =
      klopf_test::first_frame_colour(display.name(), "klopf_device_probe", {"picture"}, background_x, background_y, 30);
  ASSERT_TRUE(colour.has_value()) << "no frame came within 30 s";
  EXPECT_EQ(*colour, 0x0000AAu) << std::hex << "the first frame showed 0x" << *colour;
}

TEST_F(WindowDevice, ClosingTheWindowIsABreak) {
  WindowSession session("klopf_device_probe", {}, {"keys"});
  ASSERT_EQ(session.problem(), "");
  const std::filesystem::path closer = klopf_test::bin_dir() / "klopf_close_window";
  ASSERT_TRUE(std::filesystem::exists(closer)) << "built only where the X11 library is installed";
  ASSERT_TRUE(session.x().run({closer.string(), session.window()})) << session.x().last_error();
  EXPECT_EQ(exit_code_of(session), 255);
}

// The speaker through SDL's disk audio driver: tones from 20 Hz to 10 kHz,
// up and down, each held for the same time. As the window device plays them.
constexpr int sample_rate = 48000;
constexpr int samples_per_buffer = 192;
constexpr int tone_hold_ms = 200;
constexpr int tones_played[] = {20,   31,   50,   80,    125,  200, 315, 500, 800, 1250,
                                2000, 3150, 5000, 10000, 3150, 800, 125, 31,  20,  10000};

TEST_F(WindowDevice, SpeakerTakesEachToneWithinABufferAndItsLevelJumpsOnlyAtEdges) {
  const std::filesystem::path audio = klopf_test::fresh_directory("tones") / "speaker.raw";
  std::vector<std::string> arguments{"tones", std::to_string(tone_hold_ms)};
  for (int hz : tones_played) arguments.push_back(std::to_string(hz));
  WindowSession session("klopf_device_probe", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}},
                        arguments);
  ASSERT_EQ(session.problem(), "");
  ASSERT_EQ(exit_code_of(session), 0) << session.program().errors();
  const std::vector<std::int16_t> samples = klopf_test::read_samples(audio);
  ASSERT_FALSE(samples.empty()) << "the disk audio driver wrote nothing to " << audio;

  // Every step between samples is none, a whole edge (from one level to
  // the other), a tone starting from silence, or a step of the stop ramp.
  int level = 0;
  for (std::int16_t sample : samples) level = std::max(level, std::abs(static_cast<int>(sample)));
  ASSERT_GT(level, 0);
  const int ramp_step = level / (sample_rate * platform::SquareWave::ramp_milliseconds / 1000) + 1;
  int jumps = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const int before = samples[i - 1], after = samples[i], step = std::abs(after - before);
    const bool fine = step == 0 || step == 2 * level || (before == 0 && std::abs(after) == level) ||
                      (step <= ramp_step && std::abs(after) < std::abs(before));
    if (fine) continue;
    if (++jumps <= 5) ADD_FAILURE() << "a jump from " << before << " to " << after << " at sample " << i;
  }
  EXPECT_EQ(jumps, 0);

  // Every tone heard in order, and each as long as it was held, to within
  // a buffer at either end (and the half cycle the analysis can tell).
  std::vector<klopf_test::SoundPart> heard = klopf_test::split_into_tones(samples, sample_rate);
  while (!heard.empty() && heard.front().frequency == 0) heard.erase(heard.begin());
  while (!heard.empty() && heard.back().frequency == 0) heard.pop_back();
  // The first parts heard, for messages (a wrong split can give thousands).
  std::vector<klopf_test::SoundPart> first_parts(heard.begin(),
                                                 heard.begin() + std::min<std::ptrdiff_t>(40, std::ssize(heard)));
  const std::string described = klopf_test::describe(first_parts, sample_rate);
  ASSERT_EQ(heard.size(), std::size(tones_played)) << described;
  std::size_t total = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_NEAR(heard[i].frequency, tones_played[i], tones_played[i] / 50.0 + 1) << "tone " << i << ": " << described;
    total += heard[i].length;
  }
  // The driver's own pace (it sleeps whole milliseconds per buffer) sets how
  // many samples a held tone is.
  const double samples_per_ms = static_cast<double>(total) / (tone_hold_ms * static_cast<double>(heard.size()));
  auto half_cycle = [](int hz) { return sample_rate / (2 * hz) + 1; };
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const int before = i == 0 ? 0 : half_cycle(tones_played[i - 1]);
    const int after = i + 1 == heard.size() ? 0 : half_cycle(tones_played[i + 1]);
    const double tolerance = 2 * samples_per_buffer + before + after + half_cycle(tones_played[i]);
    if (klopf_test::build_keeps_time) {
      EXPECT_NEAR(static_cast<double>(heard[i].length), samples_per_ms * tone_hold_ms, tolerance)
          << "tone " << i << " (" << tones_played[i] << " Hz): " << described;
    }
  }
  std::filesystem::remove(audio);
}

}  // namespace
