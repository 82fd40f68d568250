// Full screen (Alt+Enter) on an X server without a window manager, where
// nothing but the program itself moves and sizes its window: the window
// covers the whole screen and shows the picture centred in its letterbox,
// and goes back to its place and size. On the screens of laptops and
// monitors the picture fills the height at 4:3 and stays sharp; with
// KLOPF_SCALE=whole it keeps its whole multiples.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/window_session.h"

namespace {

using klopf_test::ComparedPixels;
using klopf_test::SourceRect;
using klopf_test::WindowSession;
using platform::WindowScaling;

// "X,Y WxH" of the window, as xdotool reports it.
std::string geometry_of(WindowSession& session) {
  const std::optional<std::string> report = session.x().run({"xdotool", "getwindowgeometry", session.window()});
  if (!report) return "unknown: " + session.x().last_error();
  const auto field = [&](const std::string& name) {
    const std::size_t at = report->find(name);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + name.size();
    return report->substr(start, report->find_first_of(" \n", start) - start);
  };
  return field("Position: ") + " " + field("Geometry: ");
}

// Waits until the window has `geometry`; the last one seen otherwise.
std::string wait_for_geometry(WindowSession& session, const std::string& geometry) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(klopf_test::show_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    seen = geometry_of(session);
    if (seen == geometry) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return seen;
}

class FullScreenWindow : public klopf_test::WindowSessionTest {};

TEST_F(FullScreenWindow, WithoutAWindowManagerCoversTheScreenAndComesBack) {
  const klopf_test::ProgramRun headless = klopf_test::run_program("klopfwerk", "snap menu\nkey 5\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.standard_error;
  const platform::RgbImage menu = klopf_test::recorded_picture(headless.record_dir, "menu");

  WindowSession session("klopfwerk", {{"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_EQ(session.problem(), "");
  // The window opens at twice the picture: whole multiples, unsmoothed.
  const ComparedPixels twice{.letterbox = true, .scaling = WindowScaling::whole};
  ASSERT_TRUE(session.wait_until_shows(menu, twice).shown);
  const std::string windowed = geometry_of(session);
  EXPECT_EQ(windowed.substr(windowed.find(' ') + 1), "1280x960");

  ASSERT_TRUE(session.type({"alt+Return"})) << session.x().last_error();
  // The test's X server has a screen of 1600x1200: 2.5 times the picture.
  EXPECT_EQ(wait_for_geometry(session, "0,0 1600x1200"), "0,0 1600x1200");
  klopf_test::WindowWait shown = session.wait_until_shows(menu, {.letterbox = true});
  EXPECT_TRUE(shown.shown) << "full screen: " << shown.report;

  ASSERT_TRUE(session.type({"alt+Return"})) << session.x().last_error();
  EXPECT_EQ(wait_for_geometry(session, windowed), windowed);
  shown = session.wait_until_shows(menu, twice);
  EXPECT_TRUE(shown.shown) << "back in the window: " << shown.report;

  ASSERT_TRUE(session.type({"5"})) << session.x().last_error();
  const std::optional<klopf_test::Ended> ended = session.program().wait(klopf_test::show_seconds);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 0) << session.program().errors();
}

// The frame as measured on a screenshot: the box of window pixels that are
// not black, against the box of the picture's pixels that are not.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
};

// `left_out(x, y)`: pixels not looked at (a blinking cursor's).
template <typename LeftOut>
Box lit_box(const platform::RgbImage& image, LeftOut left_out) {
  Box box{image.width, image.height, -1, -1};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const platform::Rgb c = image.at(x, y);
      if ((c.r == 0 && c.g == 0 && c.b == 0) || left_out(x, y)) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
  }
  return box;
}

bool same(platform::Rgb a, platform::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Whether frame pixel `t` of `target` (showing `source` pixels) has a
// boundary of two source pixels running through it: [t, t + 1) * source /
// target holds a whole number inside.
bool on_a_boundary(int t, int source, int target) {
  const long long begin = static_cast<long long>(t) * source, end = begin + source;
  const long long boundary = (begin / target + 1) * target;
  return boundary < end;
}

struct FrameCase {
  const char* what;
  const char* screen;  // the X server's screen
  const char* probe_mode;
  WindowScaling scaling;
  // The frame the picture must fill on that screen.
  int x, y, width, height;
};
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.what; }

class FullScreenFrame : public klopf_test::WindowSessionTest, public ::testing::WithParamInterface<FrameCase> {};

// Measured on a screenshot: the frame's place and size (within a pixel),
// each source pixel's colour unblended at its centre, and no blended pixel
// but on a row or column where two source pixels meet.
TEST_P(FullScreenFrame, FillsTheScreenAtFourToThreeAndStaysSharp) {
  const FrameCase& c = GetParam();
  klopf_test::RunOptions options;
  options.arguments = {c.probe_mode};
  const klopf_test::ProgramRun headless =
      klopf_test::run_program("klopf_device_probe", "key 12\nsnap shown\n", options);
  const platform::RgbImage expected = klopf_test::recorded_picture(headless.record_dir, "shown");
  ASSERT_GT(expected.width, 0);
  const bool text = expected.height == 400;
  // The cursor blinks after "49 50 " on the text screen, one source pixel
  // more on each side for the blends around it.
  const SourceRect cursor{6 * 8 - 1, -1, 8 + 2, 16 + 2};
  const ComparedPixels compared{
      .except = text ? std::optional(cursor) : std::nullopt, .letterbox = true, .scaling = c.scaling};

  std::vector<std::pair<std::string, std::string>> environment = {{"SDL_AUDIODRIVER", "dummy"}};
  if (c.scaling == WindowScaling::whole) environment.emplace_back("KLOPF_SCALE", "whole");
  WindowSession session("klopf_device_probe", environment, {c.probe_mode}, c.screen);
  ASSERT_EQ(session.problem(), "");
  ASSERT_TRUE(session.type({"1", "2", "alt+Return"})) << session.x().last_error();
  const std::string screen = std::string("0,0 ") + c.screen;
  ASSERT_EQ(wait_for_geometry(session, screen), screen);
  const klopf_test::WindowWait shown = session.wait_until_shows(expected, compared);
  ASSERT_TRUE(shown.shown) << shown.report;

  std::string error;
  const std::optional<platform::RgbImage> captured = klopf_test::capture_window(session.x(), session.window(), &error);
  ASSERT_TRUE(captured) << error;
  const platform::RgbImage& window = *captured;

  // The frame, from the lit pixels of the picture and of the window, the
  // cursor's cell left out of both.
  const auto left_out = [&](int sx, int sy) { return text && cursor.contains(sx, sy); };
  const auto in_window_left_out = [&](int wx, int wy) {
    return left_out(static_cast<int>(static_cast<long long>(wx - c.x) * expected.width / c.width),
                    static_cast<int>(static_cast<long long>(wy - c.y) * expected.height / c.height));
  };
  const Box source = lit_box(expected, left_out), seen = lit_box(window, in_window_left_out);
  const auto column = [&](int sx) { return c.x + sx * c.width / expected.width; };
  const auto row = [&](int sy) { return c.y + sy * c.height / expected.height; };
  EXPECT_NEAR(seen.left, column(source.left), 1);
  EXPECT_NEAR(seen.right, column(source.right + 1) - 1, 1);
  EXPECT_NEAR(seen.top, row(source.top), 1);
  EXPECT_NEAR(seen.bottom, row(source.bottom + 1) - 1, 1);

  long unblended_misses = 0, stray_blends = 0, blends = 0;
  std::ostringstream first;
  for (int sy = 0; sy < expected.height; ++sy) {
    for (int sx = 0; sx < expected.width; ++sx) {
      if (left_out(sx, sy)) continue;
      const int wx = c.x + static_cast<int>((2LL * sx + 1) * c.width / (2LL * expected.width));
      const int wy = c.y + static_cast<int>((2LL * sy + 1) * c.height / (2LL * expected.height));
      if (same(window.at(wx, wy), expected.at(sx, sy))) continue;
      if (unblended_misses++ == 0)
        first << "source (" << sx << "," << sy << ") at its centre (" << wx << "," << wy << ")";
    }
  }
  for (int fy = 0; fy < c.height; ++fy) {
    const int sy = static_cast<int>((2LL * fy + 1) * expected.height / (2LL * c.height));
    for (int fx = 0; fx < c.width; ++fx) {
      const int sx = static_cast<int>((2LL * fx + 1) * expected.width / (2LL * c.width));
      if (left_out(sx, sy)) continue;
      if (same(window.at(c.x + fx, c.y + fy), expected.at(sx, sy))) continue;
      ++blends;
      if (on_a_boundary(fx, expected.width, c.width) || on_a_boundary(fy, expected.height, c.height)) continue;
      if (stray_blends++ == 0) first << " blended away from a boundary at (" << c.x + fx << "," << c.y + fy << ")";
    }
  }
  EXPECT_EQ(unblended_misses, 0) << first.str();
  EXPECT_EQ(stray_blends, 0) << first.str();
  if (c.scaling == WindowScaling::whole) {
    EXPECT_EQ(blends, 0) << "whole multiples are not smoothed";
  } else {
    EXPECT_GT(blends, 0) << "no smooth step at all";
  }

  session.program().signal(SIGTERM);
  EXPECT_TRUE(session.program().wait(klopf_test::show_seconds));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FullScreenFrame,
    ::testing::Values(FrameCase{"laptop_graphics", "1366x768", "picture", WindowScaling::sharp, 171, 0, 1024, 768},
                      FrameCase{"laptop_text", "1366x768", "keys", WindowScaling::sharp, 171, 0, 1024, 768},
                      FrameCase{"full_hd_graphics", "1920x1080", "picture", WindowScaling::sharp, 240, 0, 1440, 1080},
                      FrameCase{"laptop_whole_multiples", "1366x768", "picture", WindowScaling::whole, 363, 144, 640,
                                480}),
    [](const auto& tested) { return std::string(tested.param.what); });

}  // namespace
