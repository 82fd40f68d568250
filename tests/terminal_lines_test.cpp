// The terminal's `lines` kind: no picture and no sequences, each text that
// appears printed once as a plain line, keys as usual; in a pseudo-terminal
// (as a screen reader's user has it) and into a pipe (a log).
#include <algorithm>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"
#include "support/terminal_run.h"
#include "support/virtual_clock_channel.h"

namespace {

std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// What every `lines` output must be: no escape sequence, no line twice in a row.
void expect_plain_lines(const std::string& output) {
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
  const std::vector<std::string> lines = lines_of(output);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]) << "line " << i;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The FIX run typed into a terminal on the virtual clock, two taps a second
// at exactly .25 and .75 (15 taps in 8 seconds): the prompt, the readout and
// the farewell come as lines, and the readout is the one the headless device
// records for the same taps and the transcript of this run holds.
TEST(TerminalLines, FixRunInATerminalPrintsTheHeadlessReadoutAsPlainLines) {
  const klopf_test::ProgramRun headless =
      klopf_test::run_program("klopfwerk", "wait 500\nkey 4\nwait 750\nrepeat 15 500 a\nwait 1000\nkey 5\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.standard_error;
  ASSERT_NE(headless.file("texts.log").find(" + 480 90 \"120\"\n"), std::string::npos);
  ASSERT_NE(headless.file("texts.log").find(" + 500 290 \"8\"\n"), std::string::npos);

  const std::filesystem::path transcript = klopf_test::fresh_directory("lines") / "readings.txt";
  klopf_test::VirtualClockChannel clock;
  klopf_test::TerminalRunOptions options;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "lines"}, {"KLOPF_TRANSCRIPT", transcript.string()}};
  options.clock = &clock;
  klopf_test::TerminalRun run("klopfwerk", options);
  ASSERT_TRUE(run.started());
  std::uint64_t keys = 0;
  const auto key_at = [&](std::uint64_t ms, std::string_view key) {
    ASSERT_TRUE(clock.advance_to(ms)) << clock.trouble();
    run.type(key);
    ASSERT_TRUE(clock.wait_for_keys(++keys)) << key << " at " << ms << " ms: " << clock.trouble();
    EXPECT_EQ(clock.time_ms(), ms);
  };
  ASSERT_NO_FATAL_FAILURE(key_at(500, "4"));
  ASSERT_TRUE(run.wait_for("5.X\r\n"));
  ASSERT_TRUE(run.wait_for("Start mit Taste!\r\n"));
  for (std::uint64_t tap = 0; tap < 15; ++tap) ASSERT_NO_FATAL_FAILURE(key_at(1250 + 500 * tap, "a"));
  ASSERT_TRUE(run.wait_for("\r\n8\r\n"));
  ASSERT_NO_FATAL_FAILURE(key_at(9250, "5"));
  // The farewell's five seconds, and the program's end.
  ASSERT_FALSE(clock.advance(6000));
  ASSERT_EQ(run.wait_for_exit(), 0);
  expect_plain_lines(run.output());
  const std::vector<std::string> lines = lines_of(run.output());
  EXPECT_TRUE(has_line(lines, "120")) << run.output();
  EXPECT_TRUE(has_line(lines, "KVR>"));
  EXPECT_TRUE(has_line(lines, "KVR>jetzt können sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH"));
  EXPECT_EQ(lines.back(), "KVR");
  const std::string written = klopf_test::read_file(transcript);
  EXPECT_NE(written.find(" + 480 90 \"120\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find(" + 500 290 \"8\"\n"), std::string::npos) << written;
}

// Standard output a pipe or a file: the same lines, and the graphics screens
// still run (lines show no picture, so there is one to show).
TEST(TerminalLines, IntoAFileTheLinesAreTheSameAndGraphicsRun) {
  const std::filesystem::path dir = klopf_test::fresh_directory("piped");
  klopf_test::write_file(dir / "keys", "4" + std::string(15, 'a') + "5");
  klopf_test::SpawnOptions options;
  options.input_file = dir / "keys";
  options.set = {{"KLOPF_DISPLAY", "terminal"}, {"KLOPF_TERMINAL_GRAPHICS", "lines"}};
  options.unset = {"KLOPF_ADAPTER", "KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_TRANSCRIPT"};
  klopf_test::SpawnedProgram run("klopfwerk", options);
  const std::optional<klopf_test::Ended> ended = run.wait(60);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 0) << run.errors();
  expect_plain_lines(run.output());
  const std::vector<std::string> lines = lines_of(run.output());
  for (const char* line : {"MENÜ", "4.FIX", "Start mit Taste!", "8", "KVR"}) {
    EXPECT_TRUE(has_line(lines, line)) << line << " in:\n" << run.output();
  }
  EXPECT_FALSE(has_line(lines, "Graphics hardware not detected"));
}

// klopfintro: its title, its scrolling text once and, after a key, its
// closing lines; on the virtual clock, so the animation's fifteen seconds
// pass without a real second waited for.
TEST(TerminalLines, KlopfintroTitleAndClosingLines) {
  klopf_test::VirtualClockChannel clock;
  klopf_test::TerminalRunOptions options;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "lines"}};
  options.clock = &clock;
  klopf_test::TerminalRun run("klopfintro", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(clock.advance(0)) << clock.trouble();
  ASSERT_TRUE(run.wait_for("This Programm was written by\r\n"));
  // The scroll text starts when the animation's pauses are over, as on the
  // headless device (lines show no picture: no frame waits for its slot);
  // its first frame is whole once the upper window is written, 65 ms after
  // the lower. Twenty steps of both windows go by before the key.
  constexpr std::uint64_t scroll_text_ms = 15500, upper_window_ms = 65, step_ms = 65 + 75, steps = 20;
  ASSERT_TRUE(clock.advance_to(scroll_text_ms + upper_window_ms)) << clock.trouble();
  ASSERT_TRUE(run.wait_for("Erst unten lesen  ,dann oben!   (c)R17\r\n", 0, 0)) << run.output();
  ASSERT_TRUE(clock.advance(steps * step_ms)) << clock.trouble();
  run.type("x");
  ASSERT_TRUE(clock.wait_for_keys(1)) << clock.trouble();
  constexpr std::uint64_t closing_ms = 10000;
  EXPECT_FALSE(clock.advance(closing_ms)) << "still running: " << clock.trouble();
  ASSERT_EQ(run.wait_for_exit(), 0);
  expect_plain_lines(run.output());
  const std::vector<std::string> lines = lines_of(run.output());
  EXPECT_EQ(lines.back(), "KVR, Klopfgasse 17, 12345 Taktstadt");
  // The two scrolling lines once each as they start, not at every step.
  EXPECT_LT(lines.size(), 12u) << run.output();
}

}  // namespace
