// Full screen (Alt+Enter) on an X server without a window manager, where
// nothing but the program itself moves and sizes its window: the window
// covers the whole screen and shows the picture centred in its letterbox,
// and goes back to its place and size.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/window_session.h"

namespace {

using klopf_test::WindowSession;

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
  ASSERT_TRUE(session.wait_until_shows(menu, {.letterbox = true}).shown);
  const std::string windowed = geometry_of(session);

  ASSERT_TRUE(session.type({"alt+Return"})) << session.x().last_error();
  // The test's X server has a screen of 1600x1200.
  EXPECT_EQ(wait_for_geometry(session, "0,0 1600x1200"), "0,0 1600x1200");
  klopf_test::WindowWait shown = session.wait_until_shows(menu, {.letterbox = true});
  EXPECT_TRUE(shown.shown) << "full screen: " << shown.report;

  ASSERT_TRUE(session.type({"alt+Return"})) << session.x().last_error();
  EXPECT_EQ(wait_for_geometry(session, windowed), windowed);
  shown = session.wait_until_shows(menu, {.letterbox = true});
  EXPECT_TRUE(shown.shown) << "back in the window: " << shown.report;

  ASSERT_TRUE(session.type({"5"})) << session.x().last_error();
  const std::optional<klopf_test::Ended> ended = session.program().wait(klopf_test::show_seconds);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 0) << session.program().errors();
}

}  // namespace
