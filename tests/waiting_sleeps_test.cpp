// A program that waits for a key sleeps: klopfwerk's menu polls for a key in
// a loop, and while nothing is due the process blocks on its input instead of
// waking for it. Counted from outside, as the kernel counts the times each of
// its threads gave up the processor of its own accord. And a break ends
// every wait at once, a write to a terminal that takes nothing included.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/build_kind.h"
#include "support/program_run.h"
#include "support/terminal_run.h"
#include "support/window_session.h"

namespace {

using klopf_test::TerminalRun;
using klopf_test::WindowSession;

// How long the waiting program is watched, and how many wake-ups it may
// have meanwhile: a few for what a loaded machine may do to any process
// (a migration, a page brought in), none for a loop that wakes by itself,
// which wakes 60 times a second or more.
constexpr int watched_seconds = 3;
constexpr long wake_ups_allowed = 6;

// The voluntary context switches of all threads of `pid` so far.
long wake_ups_of(pid_t pid) {
  long total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::string word;
    while (status >> word) {
      if (word != "voluntary_ctxt_switches:") continue;
      long count = 0;
      status >> count;
      total += count;
    }
  }
  return total;
}

// Reads what the program draws until it has drawn nothing for a second.
bool wait_until_quiet(TerminalRun& run) {
  for (int second = 0; second < 60; ++second) {
    const std::size_t before = run.output().size();
    run.terminal().collect_until([] { return false; }, 1);
    if (before > 0 && run.output().size() == before) return true;
  }
  return false;
}

struct TerminalPicture {
  const char* graphics;  // KLOPF_TERMINAL_GRAPHICS
};

TEST(WaitingProgram, SleepsInKlopfwerksMenuOnTheTerminal) {
  const TerminalPicture pictures[] = {{"blocks"}, {"sixel"}, {"kitty"}, {"none"}};
  for (const TerminalPicture& picture : pictures) {
    klopf_test::TerminalRunOptions options;
    options.environment = {{"KLOPF_TERMINAL_GRAPHICS", picture.graphics}};
    options.pixel_width = 1280;
    options.pixel_height = 800;
    TerminalRun run("klopfwerk", options);
    ASSERT_TRUE(run.started()) << picture.graphics;
    ASSERT_TRUE(wait_until_quiet(run)) << picture.graphics << ": the menu is still being drawn";
    const long before = wake_ups_of(run.pid());
    run.terminal().collect_until([] { return false; }, watched_seconds);
    const long woke = wake_ups_of(run.pid()) - before;
    EXPECT_LE(woke, wake_ups_allowed) << picture.graphics << ": woke " << woke << " times in " << watched_seconds
                                      << " s while the menu waited";
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 255) << picture.graphics;
  }
}

TEST(WaitingProgram, EndsOnOneSigtermWhileASixelPictureWaitsForATerminalThatTakesNothing) {
  klopf_test::TerminalRunOptions options;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "sixel"}};
  options.pixel_width = 1280;
  options.pixel_height = 800;
  // Nothing is read from the terminal: the menu's pictures fill it and the
  // program's writes find no room.
  TerminalRun run("klopfwerk", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.program().catches(SIGTERM, 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  run.program().signal(SIGTERM);
  // Ended by the one signal, long before a second would be sent.
  const std::optional<klopf_test::Ended> ended = run.program().wait(20);
  ASSERT_TRUE(ended.has_value()) << "still running after a SIGTERM while its terminal takes nothing";
  EXPECT_EQ(ended->exit_code, 255);
}

class WaitingProgramInAWindow : public klopf_test::WindowSessionTest {};

TEST_F(WaitingProgramInAWindow, SleepsInKlopfwerksMenu) {
  if (!klopf_test::build_sleeps_when_idle) GTEST_SKIP() << "the sanitizer's own thread wakes the process";
  const klopf_test::ProgramRun headless = klopf_test::run_program("klopfwerk", "snap menu\n");
  WindowSession session("klopfwerk", {{"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_EQ(session.problem(), "");
  const klopf_test::WindowWait shown =
      session.wait_until_shows(klopf_test::recorded_picture(headless.record_dir, "menu"));
  ASSERT_TRUE(shown.shown) << "the menu: " << shown.report;
  // The speaker rests a moment after the last tone.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const long before = wake_ups_of(session.program().pid());
  std::this_thread::sleep_for(std::chrono::seconds(watched_seconds));
  const long woke = wake_ups_of(session.program().pid()) - before;
  EXPECT_LE(woke, wake_ups_allowed) << "woke " << woke << " times in " << watched_seconds << " s while the menu waited";
}

}  // namespace
