// The terminal's `lines` kind: no picture and no sequences, each text that
// appears printed once as a plain line, keys as usual; in a pseudo-terminal
// (as a screen reader's user has it) and into a pipe (a log).
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"
#include "support/terminal_run.h"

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

// The FIX run typed into a terminal: the prompt, the readout and the
// farewell come as lines; the readout's tempo is the one the transcript
// has at the readout's place.
TEST(TerminalLines, FixRunInATerminalPrintsTheReadoutAsPlainLines) {
  const std::filesystem::path transcript = klopf_test::fresh_directory("lines") / "readings.txt";
  klopf_test::TerminalRunOptions options;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "lines"}, {"KLOPF_TRANSCRIPT", transcript.string()}};
  klopf_test::TerminalRun run("klopfwerk", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("5.X\r\n"));
  run.type("4");
  ASSERT_TRUE(run.wait_for("Start mit Taste!\r\n"));
  run.type(std::string(15, 'a'));
  ASSERT_TRUE(run.wait_for("\r\n8\r\n"));
  run.type("5");
  ASSERT_EQ(run.wait_for_exit(), 0);
  expect_plain_lines(run.output());
  const std::vector<std::string> lines = lines_of(run.output());
  EXPECT_TRUE(has_line(lines, "KVR>"));
  EXPECT_TRUE(has_line(lines, "KVR>jetzt können sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH"));
  EXPECT_EQ(lines.back(), "KVR");

  std::smatch tempo;
  const std::string written = klopf_test::read_file(transcript);
  ASSERT_TRUE(std::regex_search(written, tempo, std::regex(R"re(\+ 480 90 "(\d+)")re"))) << written;
  EXPECT_TRUE(has_line(lines, tempo[1])) << "tempo " << tempo[1] << " in:\n" << run.output();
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

// klopfintro: its title, its scrolling text once and, after a key, its closing lines.
TEST(TerminalLines, KlopfintroTitleAndClosingLines) {
  klopf_test::TerminalRunOptions options;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "lines"}};
  klopf_test::TerminalRun run("klopfintro", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("This Programm was written by\r\n"));
  ASSERT_TRUE(run.wait_for("Erst unten lesen  ,dann oben!   (c)R17\r\n", 0, 60));
  run.type("x");
  ASSERT_EQ(run.wait_for_exit(), 0);
  expect_plain_lines(run.output());
  const std::vector<std::string> lines = lines_of(run.output());
  EXPECT_EQ(lines.back(), "KVR, Klopfgasse 17, 12345 Taktstadt");
  // The two scrolling lines once each as they start, not at every step.
  EXPECT_LT(lines.size(), 12u) << run.output();
}

}  // namespace
