#pragma once
// One of the programs in its real window, on an X server of its own, driven
// as a person would: keys typed as X key events, its picture taken from the
// X server. Everything started here ends with the object, even when a test
// fails half-way.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "recording/png_image.h"
#include "support/program_run.h"
#include "support/spawned_program.h"
#include "support/virtual_clock_channel.h"
#include "support/virtual_display.h"
#include "support/window_capture.h"
#include "support/x_commands.h"

namespace klopf_test {

// A generous bound for anything the program is asked to show: a slow or busy
// machine only makes the tests slower.
constexpr int show_seconds = 60;

class WindowSession {
 public:
  // The reason these tests cannot run here (Xvfb or xdotool missing), or
  // empty. The tools the tests need beyond these are required.
  static std::string why_not_runnable();

  // Starts `program` on the window device, on an X server with a screen of
  // `screen_size`; `environment` comes on top (an audio driver, say).
  // With `clock` the program runs on that virtual clock.
  WindowSession(const std::string& program, std::vector<std::pair<std::string, std::string>> environment = {},
                std::vector<std::string> arguments = {}, const std::string& screen_size = default_screen_size,
                VirtualClockChannel* clock = nullptr);
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // Empty once the program's window is showing; else what went wrong.
  const std::string& problem() const { return problem_; }

  const std::string& window() const { return window_; }
  XCommands& x() { return *x_; }
  SpawnedProgram& program() { return *program_; }

  bool type(const std::vector<std::string>& keys) { return x_->type(window_, keys); }
  WindowWait wait_until_shows(const platform::RgbImage& expected, const ComparedPixels& compared = {}) {
    return wait_until_window_shows(*x_, window_, expected, show_seconds, compared);
  }
  bool window_exists() { return x_->window_exists(window_); }

 private:
  // Declared in the order of starting; ended the other way round.
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<XCommands> x_;
  std::unique_ptr<SpawnedProgram> program_;
  std::string window_;
  std::string problem_;
};

// For tests of WindowSession programs: skipped where why_not_runnable() says.
class WindowSessionTest : public testing::Test {
 protected:
  void SetUp() override;
};

// Expects the program to end (within show_seconds) after `cause`, with
// `exit_code`, its window gone and `printed` left in its standard output.
void expect_program_ends(WindowSession& session, const std::string& cause, int exit_code, const std::string& printed);

// A snap (or graphics.png) the headless device recorded; an empty picture,
// with a test failure, when it is missing.
platform::RgbImage recorded_picture(const std::filesystem::path& record_dir, const std::string& name);

// What a device prints when the program ends, from the headless record of
// the same run: the final text screen's rows down to the cursor's row.
std::string final_print(const ProgramRun& headless);

}  // namespace klopf_test
