// Ends that come from the program's surroundings: standard output whose
// reader has gone, standard streams closed at start, and the X server going
// away under a running window. Each still ends through the platform's end,
// with the exit code the program's own path gives.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"
#include "support/virtual_display.h"
#include "support/window_capture.h"
#include "support/window_session.h"
#include "support/x_commands.h"

namespace {

using klopf_test::SpawnedProgram;
using klopf_test::SpawnOptions;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A pipe whose reading end is closed at once: every write to the other end fails.
class ReaderlessPipe {
 public:
  ReaderlessPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    close(ends[0]);
    write_end_ = ends[1];
  }
  ~ReaderlessPipe() {
    if (write_end_ >= 0) close(write_end_);
  }
  ReaderlessPipe(const ReaderlessPipe&) = delete;
  ReaderlessPipe& operator=(const ReaderlessPipe&) = delete;
  int write_end() const { return write_end_; }

 private:
  int write_end_ = -1;
};

struct ClosedOutputCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  const char* input;  // the keys, on standard input
  int exit_code;
};
void PrintTo(const ClosedOutputCase& c, std::ostream* out) { *out << c.name; }

class ClosedOutput : public testing::TestWithParam<ClosedOutputCase> {};

// `klopfwerk | true`: the final text screen cannot be printed, and that
// changes nothing about how the program ends.
TEST_P(ClosedOutput, TheProgramEndsWithItsOwnCode) {
  const ClosedOutputCase& c = GetParam();
  const ReaderlessPipe output;
  ASSERT_GE(output.write_end(), 0);
  SpawnOptions options;
  options.arguments = c.arguments;
  options.set = {{"KLOPF_DISPLAY", "terminal"}};
  options.unset = {"KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_ADAPTER"};
  options.input_file = klopf_test::fresh_directory("input") / "keys.txt";
  std::ofstream(options.input_file, std::ios::binary) << c.input;
  options.output_fd = output.write_end();
  SpawnedProgram program(c.program, options);
  const std::optional<klopf_test::Ended> ended = program.wait(30);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->signal, 0) << "ended by a signal";
  EXPECT_EQ(ended->exit_code, c.exit_code) << program.errors();
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedOutput,
                         testing::Values(
                             // No graphics on the terminal: the start-up error, a key, exit code 1.
                             ClosedOutputCase{"klopfwerk_start_up_error", "klopfwerk", {}, "x", 1},
                             ClosedOutputCase{"klopfintro_start_up_error", "klopfintro", {}, "", 1},
                             // Writes all the way, then the end of the input is a break.
                             ClosedOutputCase{"probe_writes_then_breaks", "klopf_probe", {"read_key"}, "abc", 255},
                             ClosedOutputCase{"probe_returns_from_main", "klopf_probe", {"wrap"}, "", 0}),
                         [](const testing::TestParamInfo<ClosedOutputCase>& tested) {
                           return std::string(tested.param.name);
                         });

struct ClosedStreamsCase {
  const char* name;
  std::vector<int> closed;
};
void PrintTo(const ClosedStreamsCase& c, std::ostream* out) { *out << c.name; }

class ClosedStandardStreams : public testing::TestWithParam<ClosedStreamsCase> {};

// A program started with standard error closed would give that number to
// the first file it opens, calls.log here, and its error line would land in
// the record.
TEST_P(ClosedStandardStreams, AreOpenBeforeAnyRecordIs) {
  const ClosedStreamsCase& c = GetParam();
  const std::filesystem::path dir = klopf_test::fresh_directory("closed");
  std::ofstream(dir / "script.txt") << "key ab\n";
  SpawnOptions options;
  options.arguments = {"read_key"};
  options.set = {{"KLOPF_DISPLAY", "headless"},
                 {"KLOPF_SCRIPT", (dir / "script.txt").string()},
                 {"KLOPF_RECORD", (dir / "record").string()}};
  options.unset = {"KLOPF_ADAPTER"};
  options.closed_streams = c.closed;
  SpawnedProgram program("klopf_probe", options);
  const std::optional<klopf_test::Ended> ended = program.wait(30);
  ASSERT_TRUE(ended);
  // The script ran out while the probe waited for a key: its message went
  // to standard error (closed: nowhere), not into a record.
  EXPECT_EQ(ended->exit_code, 3);
  for (const char* record : {"calls.log", "tones.log", "screen.txt", "final.json"}) {
    const std::string content = klopf_test::read_file(dir / "record" / record);
    EXPECT_FALSE(contains(content, "headless:")) << record << ":\n" << content;
  }
  EXPECT_TRUE(contains(klopf_test::read_file(dir / "record" / "calls.log"), "0 read_key => 98\n"));
  EXPECT_TRUE(contains(klopf_test::read_file(dir / "record" / "final.json"), "\"exit_code\": 3,"));
}

INSTANTIATE_TEST_SUITE_P(Starts, ClosedStandardStreams,
                         testing::Values(ClosedStreamsCase{"error", {2}}, ClosedStreamsCase{"output_and_error", {1, 2}},
                                         ClosedStreamsCase{"input_and_error", {0, 2}},
                                         ClosedStreamsCase{"all_three", {0, 1, 2}}),
                         [](const testing::TestParamInfo<ClosedStreamsCase>& tested) {
                           return std::string(tested.param.name);
                         });

// ------------------------------------------------------------ the window

class WindowEnds : public klopf_test::WindowSessionTest {
 protected:
  // `program` in a window on an X server of its own, standard output as given.
  void start(const std::string& program, int output_fd = -1) {
    display_ = std::make_unique<klopf_test::VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    x_ = std::make_unique<klopf_test::XCommands>(display_->name());
    SpawnOptions options;
    options.set = {{"DISPLAY", display_->name()}, {"KLOPF_DISPLAY", "window"}, {"SDL_AUDIODRIVER", "dummy"}};
    options.unset = {"KLOPF_ADAPTER", "KLOPF_SCRIPT", "KLOPF_RECORD", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
    options.output_fd = output_fd;
    program_ = std::make_unique<SpawnedProgram>(program, options);
    window_ = x_->window_of(program_->pid(), klopf_test::show_seconds);
    ASSERT_FALSE(window_.empty()) << "no window appeared: " << program_->errors();
  }

  // True once the window shows more than one colour: the program runs (its
  // device has opened) and has drawn.
  bool wait_until_drawn() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(klopf_test::show_seconds);
    while (std::chrono::steady_clock::now() < until) {
      std::string error;
      const std::optional<platform::RgbImage> shown = klopf_test::capture_window(*x_, window_, &error);
      if (shown && std::any_of(shown->pixels.begin(), shown->pixels.end(), [&](const platform::Rgb& p) {
            const platform::Rgb& first = shown->pixels.front();
            return p.r != first.r || p.g != first.g || p.b != first.b;
          })) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::unique_ptr<klopf_test::VirtualDisplay> display_;
  std::unique_ptr<klopf_test::XCommands> x_;
  std::unique_ptr<SpawnedProgram> program_;
  std::string window_;
};

// As closing the window does: a break, exit code 255, the final text screen
// printed; the device does not talk to the dead server again on its way out.
TEST_F(WindowEnds, TheXServerGoingAwayIsABreak) {
  const klopf_test::ProgramRun headless = klopf_test::run_program("klopfwerk", "wait 500\nkey <Ctrl-Break>\n");
  ASSERT_EQ(headless.exit_code, 255) << headless.standard_error;
  for (const char* program : {"klopfwerk", "klopfintro"}) {
    SCOPED_TRACE(program);
    start(program);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until_drawn()) << "nothing drawn: " << program_->errors();
    x_.reset();
    display_.reset();  // the server ends
    const std::optional<klopf_test::Ended> ended = program_->wait(klopf_test::show_seconds);
    ASSERT_TRUE(ended) << "still running without its X server";
    EXPECT_EQ(ended->exit_code, 255) << program_->errors();
    EXPECT_FALSE(contains(program_->errors(), "X connection")) << program_->errors();
    // The intro's exit handler has left graphics for its blank text screen.
    const std::string printed = std::string(program) == "klopfwerk" ? klopf_test::final_print(headless) : "\n";
    EXPECT_EQ(program_->output(), printed);
  }
}

TEST_F(WindowEnds, AClosedOutputKeepsTheExitCode) {
  const ReaderlessPipe output;
  ASSERT_GE(output.write_end(), 0);
  start("klopfwerk", output.write_end());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(x_->type(window_, {"5"})) << x_->last_error();
  // The farewell waits five seconds before its last line.
  const std::optional<klopf_test::Ended> ended = program_->wait(klopf_test::show_seconds);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->signal, 0) << "ended by a signal";
  EXPECT_EQ(ended->exit_code, 0) << program_->errors();
}

}  // namespace
