#include "support/window_session.h"

#include <charconv>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

namespace klopf_test {

// A missing xwd is not reported here: it comes up as problem_ in the constructor, so it fails a
// test instead of skipping it.
std::string WindowSession::why_not_runnable() {
  if (!VirtualDisplay::installed()) return "Xvfb is not installed";
  if (!XCommands::installed()) return "xdotool is not installed";
  return {};
}

WindowSession::WindowSession(const std::string& program, std::vector<std::pair<std::string, std::string>> environment,
                             std::vector<std::string> arguments, const std::string& screen_size,
                             VirtualClockChannel* clock) {
  if (!window_capture_installed()) {
    problem_ = "xwd is needed to see the window (x11-apps, in scripts/install-deps)";
    return;
  }
  display_ = std::make_unique<VirtualDisplay>(screen_size);
  if (display_->name().empty()) {
    problem_ = "Xvfb did not start";
    return;
  }
  x_ = std::make_unique<XCommands>(display_->name());
  SpawnOptions options;
  options.arguments = std::move(arguments);
  options.set = std::move(environment);
  options.set.emplace_back("DISPLAY", display_->name());
  options.set.emplace_back("KLOPF_DISPLAY", "window");
  // Settings of the test's own surroundings must not choose for the program.
  options.unset = {"KLOPF_ADAPTER", "KLOPF_SCALE",     "KLOPF_SCRIPT",
                   "KLOPF_RECORD",  "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
  if (clock) {
    options.set.push_back(clock->setting());
    options.kept_fds.push_back(clock->program_end());
  }
  program_ = std::make_unique<SpawnedProgram>(program, options);
  if (clock) clock->program_started();
  if (!program_->started()) {
    problem_ = "the program did not start";
    return;
  }
  window_ = x_->window_of(program_->pid(), show_seconds);
  if (window_.empty()) problem_ = "no window appeared; the program said: " + program_->errors();
}

void WindowSessionTest::SetUp() {
  const std::string why_not = WindowSession::why_not_runnable();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
}

void expect_program_ends(WindowSession& session, const std::string& cause, int exit_code, const std::string& printed) {
  // Waiting comes first so that exit code, window and output are read after the end. ASSERT_TRUE
  // guards the dereference but leaves only this function; the calling test goes on.
  const std::optional<Ended> ended = session.program().wait(show_seconds);
  ASSERT_TRUE(ended) << cause << " did not end the program";
  EXPECT_EQ(ended->exit_code, exit_code) << session.program().errors();
  EXPECT_FALSE(session.window_exists());
  EXPECT_EQ(session.program().output(), printed);
}

platform::RgbImage recorded_picture(const std::filesystem::path& record_dir, const std::string& name) {
  platform::RgbImage picture;
  std::string error;
  EXPECT_TRUE(platform::read_png(record_dir / (name + ".png"), picture, &error)) << error;
  return picture;
}

std::string final_print(const ProgramRun& headless) {
  const std::string json = headless.final_json();
  const std::string key = "\"row\": ";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no cursor row in final.json: " << json;
    return {};
  }
  // With "row": 2 the screen's rows 0 and 1 are printed, each with a line end. Without digits
  // after the key rows stays 0 and the print is empty.
  int rows = 0;
  std::from_chars(json.data() + at + key.size(), json.data() + json.size(), rows);
  const std::vector<std::string> screen = headless.lines("screen.txt");
  std::string print;
  for (std::size_t row = 0; std::cmp_less(row, rows) && row < screen.size(); ++row) print += screen[row] + "\n";
  return print;
}

}  // namespace klopf_test
