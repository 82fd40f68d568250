// The intro's graphics start-up: the driver found at once, the prompt for a
// directory while it is missing, a break at the prompt, no graphics hardware,
// and the exit handler that leaves graphics mode at every end.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/program_run.h"

namespace {

using klopf_test::bin_dir;
using klopf_test::fresh_directory;
using klopf_test::run_program;
using klopf_test::RunOptions;
using klopf_test::screen_rows;

const std::string error_line = "Graphics error: Device driver file not found (EGAVGA.GFX)";
const std::string prompt = "Enter full path to GFX driver or type <Ctrl-Break> to quit:";

// A directory holding the driver and the two fonts of the animation.
std::filesystem::path data_directory() {
  std::filesystem::path dir = fresh_directory("typed");
  for (const char* file : {"EGAVGA.GFX", "TRIPLEX.CHR", "SANSSERF.CHR"}) {
    std::filesystem::copy_file(bin_dir() / file, dir / file);
  }
  return dir;
}

// A working directory without driver or font files.
RunOptions started_in_empty_directory() {
  RunOptions options;
  options.working_dir = fresh_directory("cwd");
  return options;
}

std::string call_name(const std::string& call) {
  const std::size_t start = call.find(' ') + 1;
  return call.substr(start, call.find(' ', start) - start);
}

std::vector<std::string> names_of(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const std::string& call : calls) names.push_back(call_name(call));
  return names;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(KlopfintroStartUp, DriverInTheCurrentDirectoryWritesNothingBeforeTheAnimation) {
  const auto run = run_program("klopfintro", "key x\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  // The handler goes in before the first attempt; the attempt succeeds
  // and the animation's first call follows.
  const std::vector<std::string> expected{
      "0 DirectVideo false",         "0 exit_handler => none", "0 set_exit_handler installed",
      "0 initgraph 0 0 \"\" => 9 2", "0 graphresult => 0",     "0 settextstyle 1 0 4",
  };
  const auto calls = run.lines("calls.log");
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + std::ssize(expected)), expected);
}

TEST(KlopfintroStartUp, MissingDriverPromptsUntilTheTypedDirectoryHasIt) {
  const std::filesystem::path typed = data_directory();
  // The first line names a directory that does not exist; the snap is taken
  // while the program waits for the second line.
  const std::string script = "key /no/such/directory<Enter>\nwait 50\nsnap prompt_again\nwait 50\nkey " +
                             typed.string() + "<Enter>\nwait 2225\nsnap after_phase_1\nkey x\n";
  const auto run = run_program("klopfintro", script, started_in_empty_directory());
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;

  EXPECT_EQ(run.lines("prompt_again.txt"),
            screen_rows({error_line, prompt, "/no/such/directory", "", error_line, prompt}));
  const std::string calls = run.calls();
  EXPECT_TRUE(has(calls, "initgraph 0 0 \"\"")) << calls;
  EXPECT_TRUE(has(calls, "initgraph 0 0 \"/no/such/directory\"")) << calls;
  EXPECT_TRUE(has(calls, "100 initgraph 0 0 \"" + typed.string() + "\"")) << calls;
  // The fonts exist only in the typed directory: the credit line is drawn in
  // triplex as in the normal run.
  klopf_test::expect_png_matches_golden(run.record_dir / "after_phase_1.png", "klopfintro_after_phase_1");
}

TEST(KlopfintroStartUp, OverlongLineAndAFileNameAreNotADriverDirectory) {
  const std::filesystem::path typed = data_directory();
  const std::string overlong(200, 'a');
  const std::string script = "key " + overlong + "<Enter>\nkey " + (typed / "EGAVGA.GFX").string() + "<Enter>\nkey " +
                             typed.string() + "<Enter>\nkey x\n";
  const auto run = run_program("klopfintro", script, started_in_empty_directory());
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  const std::string calls = run.calls();
  // A typed line holds at most 126 characters; the path is taken as typed.
  EXPECT_TRUE(has(calls, "initgraph 0 0 \"" + std::string(126, 'a') + "\"")) << calls;
  EXPECT_FALSE(has(calls, std::string(127, 'a'))) << calls;
  EXPECT_TRUE(has(calls, "initgraph 0 0 \"" + (typed / "EGAVGA.GFX").string() + "\"")) << calls;
}

TEST(KlopfintroStartUp, BreakAtThePromptEndsWith255AfterTheExitHandler) {
  const auto run = run_program("klopfintro", "key ab\nwait 100\nkey <Ctrl-Break>\n", started_in_empty_directory());
  EXPECT_EQ(run.exit_code, 255) << run.standard_error;
  EXPECT_EQ(run.lines("screen.txt"), screen_rows({error_line, prompt, "ab^C"}));
  const auto names = names_of(run.lines("calls.log"));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "closegraph");
  EXPECT_TRUE(has(run.final_json(), "\"mode\": \"text\"")) << run.final_json();
}

TEST(KlopfintroStartUp, NoGraphicsHardwareEndsWithExitCode1AndNoPrompt) {
  RunOptions options;
  options.environment = {{"KLOPF_ADAPTER", "none"}};
  const auto run = run_program("klopfintro", "key x\n", options);
  EXPECT_EQ(run.exit_code, 1) << run.standard_error;
  EXPECT_EQ(run.lines("screen.txt"), screen_rows({"Graphics error: Graphics hardware not detected"}));
  const auto names = names_of(run.lines("calls.log"));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "closegraph");
  EXPECT_TRUE(has(run.final_json(), "\"keys_waiting\": 1")) << run.final_json();
}

TEST(KlopfintroStartUp, NormalRunLeavesGraphicsTwiceTheSecondTimeAtTheEnd) {
  const auto run = run_program("klopfintro", "key x\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  std::vector<std::string> closegraphs;
  for (const std::string& call : run.lines("calls.log")) {
    if (call_name(call) == "closegraph") closegraphs.push_back(call);
  }
  EXPECT_EQ(closegraphs, (std::vector<std::string>{"15500 closegraph", "15640 closegraph"}));
  EXPECT_EQ(names_of(run.lines("calls.log")).back(), "closegraph");
}

}  // namespace
