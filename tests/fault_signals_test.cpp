// SIGINT, SIGTERM (and, on the terminal, every other signal whose default
// ends the process) while a program waits for a key or sleeps in a pause:
// on the terminal device, seen through a pseudo-terminal, and on the window
// device in a virtual X display. Each ends the program as a break does:
// "^C", the exit handlers, exit code 255, and the terminal given back exactly
// as it was found. (TerminalDevice.GivesTheTerminalBackOnEveryKindOfEnd
// shows the give-back for more endings, a typed Ctrl-C among them in
// TerminalDevice.ReadsKeysRawAndGivesTheTerminalBackWithTheFinalScreen.)
#include <signal.h>
#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/terminal/terminal_sequences.h"
#include "support/pseudo_terminal.h"
#include "support/spawned_program.h"
#include "support/virtual_display.h"

namespace {

using klopf_test::SpawnedProgram;
using klopf_test::SpawnOptions;

struct BreakCase {
  const char* name;
  std::vector<std::string> probe;  // the probe's arguments
  const char* shown_first;         // on screen once it runs
  int signal;
  const char* printed;  // a part of the final print, lines ending in "\n"
};
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

// Two exit handlers, then a wait for a key; or writes with pauses between.
const std::vector<std::string> handlers_then_read_key{"handlers", "read_key"};
const std::vector<std::string> ticks_and_pauses{"pause"};
const char* const handlers_ran = "installed\n^C\nsecond handler\nfirst handler\n";

std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

class TerminalBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(TerminalBreak, EndsWith255AndGivesTheTerminalBack) {
  const BreakCase& c = GetParam();
  klopf_test::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.opened());
  const termios found = terminal.settings();
  SpawnOptions options;
  options.arguments = c.probe;
  options.set = {{"KLOPF_DISPLAY", "terminal"}};
  options.unset = {"KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_ADAPTER"};
  options.terminal_fd = terminal.terminal_fd();
  SpawnedProgram program("klopf_probe", options);
  ASSERT_TRUE(terminal.collect_until_shown(c.shown_first, 20)) << terminal.transcript();
  ASSERT_TRUE(program.catches(SIGINT, 20) && program.catches(SIGTERM, 20));
  EXPECT_FALSE(terminal.settings().c_lflag & ICANON) << "keys are read raw while it runs";

  program.signal(c.signal);
  std::optional<klopf_test::Ended> ended;
  ASSERT_TRUE(terminal.collect_until([&] { return (ended = program.wait(0)).has_value(); }, 20))
      << "still running; " << terminal.transcript();
  EXPECT_EQ(ended->exit_code, 255);

  // The alternate screen was taken and given back, and the last words come
  // after it, on the terminal's own screen.
  const std::string& transcript = terminal.transcript();
  const std::size_t taken = transcript.find(platform::terminal_take_over);
  const std::size_t given_back = transcript.rfind(platform::terminal_give_back);
  ASSERT_NE(taken, std::string::npos) << transcript;
  ASSERT_NE(given_back, std::string::npos) << transcript;
  EXPECT_LT(taken, given_back);
  const std::string printed =
      without_carriage_returns(transcript.substr(given_back + platform::terminal_give_back.size()));
  EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
  EXPECT_TRUE(same_settings(terminal.settings(), found)) << "line editing and echo were not put back";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalBreak,
    testing::Values(BreakCase{"sigint_in_read_key", handlers_then_read_key, "installed", SIGINT, handlers_ran},
                    BreakCase{"sigterm_in_read_key", handlers_then_read_key, "installed", SIGTERM, handlers_ran},
                    BreakCase{"sigint_in_a_pause", ticks_and_pauses, "tick", SIGINT, "tick\n^C\n"},
                    BreakCase{"sigterm_in_a_pause", ticks_and_pauses, "tick", SIGTERM, "tick\n^C\n"},
                    // Every other signal whose default ends the process is a break too
                    // (but SIGXFSZ, a failed write: Records/SizeLimit in fault_records_test.cpp).
                    BreakCase{"sigquit_in_read_key", handlers_then_read_key, "installed", SIGQUIT, handlers_ran},
                    BreakCase{"sigusr1_in_read_key", handlers_then_read_key, "installed", SIGUSR1, handlers_ran},
                    BreakCase{"sigusr2_in_read_key", handlers_then_read_key, "installed", SIGUSR2, handlers_ran},
                    BreakCase{"sigalrm_in_read_key", handlers_then_read_key, "installed", SIGALRM, handlers_ran},
                    BreakCase{"sigxcpu_in_read_key", handlers_then_read_key, "installed", SIGXCPU, handlers_ran},
                    BreakCase{"sigvtalrm_in_read_key", handlers_then_read_key, "installed", SIGVTALRM, handlers_ran},
                    BreakCase{"sigprof_in_read_key", handlers_then_read_key, "installed", SIGPROF, handlers_ran},
                    BreakCase{"sigpwr_in_read_key", handlers_then_read_key, "installed", SIGPWR, handlers_ran},
                    BreakCase{"sigio_in_a_pause", ticks_and_pauses, "tick", SIGIO, "tick\n^C\n"},
                    BreakCase{"sigrtmin_in_a_pause", ticks_and_pauses, "tick", SIGRTMIN, "tick\n^C\n"}),
    [](const testing::TestParamInfo<BreakCase>& tested) { return std::string(tested.param.name); });

class WindowBreak : public testing::TestWithParam<BreakCase> {
 protected:
  static void SetUpTestSuite() {
    if (klopf_test::VirtualDisplay::installed()) display_ = std::make_unique<klopf_test::VirtualDisplay>();
  }
  static void TearDownTestSuite() { display_.reset(); }
  static std::unique_ptr<klopf_test::VirtualDisplay> display_;
};
std::unique_ptr<klopf_test::VirtualDisplay> WindowBreak::display_;

TEST_P(WindowBreak, EndsWith255AfterTheExitHandlers) {
  if (!display_) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
  const BreakCase& c = GetParam();
  SpawnOptions options;
  options.arguments = c.probe;
  options.set = {{"KLOPF_DISPLAY", "window"}, {"DISPLAY", display_->name()}};
  options.unset = {"KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_ADAPTER"};
  SpawnedProgram program("klopf_probe", options);
  // The handlers go in once the window is open.
  ASSERT_TRUE(program.catches(SIGINT, 20) && program.catches(SIGTERM, 20)) << program.errors();
  program.signal(c.signal);
  const std::optional<klopf_test::Ended> ended = program.wait(20);
  ASSERT_TRUE(ended) << "still running";
  EXPECT_EQ(ended->exit_code, 255) << program.errors();
  // The window has gone; the last words are on standard output.
  const std::string printed = program.output();
  EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, WindowBreak,
    testing::Values(BreakCase{"sigint_in_read_key", handlers_then_read_key, "", SIGINT, handlers_ran},
                    BreakCase{"sigterm_in_read_key", handlers_then_read_key, "", SIGTERM, handlers_ran},
                    BreakCase{"sigint_in_a_pause", ticks_and_pauses, "", SIGINT, "tick\n^C\n"},
                    BreakCase{"sigterm_in_a_pause", ticks_and_pauses, "", SIGTERM, "tick\n^C\n"}),
    [](const testing::TestParamInfo<BreakCase>& tested) { return std::string(tested.param.name); });

}  // namespace
