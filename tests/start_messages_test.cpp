// What the programs say before and after a run: the usage and version asked
// for on the command line (answered before any device starts), and the one
// line on standard error that says why no graphics were found, or where the
// data files are, after the program's own last screen.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

namespace fs = std::filesystem;
using klopf_test::ProgramRun;
using klopf_test::run_program;
using klopf_test::RunOptions;
using klopf_test::SpawnedProgram;
using klopf_test::SpawnOptions;

struct Answered {
  std::string output, errors;
  int exit_code = -1;
  bool recorded = false;  // whether the headless device started and wrote its records
};

// Started as a user would start it, but on the headless device with its
// records asked for: a device that starts leaves them behind.
Answered answer(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  const fs::path records = klopf_test::fresh_directory("records");
  SpawnOptions options;
  options.arguments = arguments;
  options.set = {{"KLOPF_DISPLAY", "headless"}, {"KLOPF_RECORD", records.string()}};
  options.set.insert(options.set.end(), environment.begin(), environment.end());
  SpawnedProgram spawned(program, options);
  Answered result;
  const std::optional<klopf_test::Ended> ended = spawned.wait(30);
  if (ended) result.exit_code = ended->exit_code;
  result.output = spawned.output();
  result.errors = spawned.errors();
  result.recorded = !fs::is_empty(records);
  return result;
}

struct HelpCase {
  const char* program;
  std::vector<std::string> arguments;
  std::vector<const char*> printed;  // each found in standard output
};
void PrintTo(const HelpCase& c, std::ostream* out) {
  *out << c.program;
  for (const std::string& a : c.arguments) *out << " [" << a << "]";
}

const char* const klopfwerk_usage = "Usage: klopfwerk [/H]\n";
const char* const version = "klopfwerk (KLOPFWERK) 1.0\n";
// The build tree's --version names the copyright file staged for the install.
const char* const build_tree_copyright = "Each part is named in " KLOPF_BUILD_DIR "/packaging/copyright.\n";
const char* const contact = "\nHome page: not yet published; bugs: klopfwerk@example.org (a placeholder)\n";

const HelpCase help_cases[] = {
    {"klopfwerk", {"--help"}, {klopfwerk_usage, "  /H ", "4 FIX", "KLOPF_DISPLAY  window, terminal, headless\n"}},
    {"klopfwerk", {"-h"}, {klopfwerk_usage, "Ctrl+F5", "KLOPF_ADAPTER  the emulated card"}},
    {"klopfwerk",
     {"/?"},
     {klopfwerk_usage, "man 6 klopfwerk", "4 a headless record\nor the transcript that could not be written whole",
      contact}},
    // After the switch too.
    {"klopfwerk", {"/H", "--help"}, {klopfwerk_usage}},
    {"klopfwerk",
     {"--version"},
     {version, "GPL-3+", "Unifont", "CC BY-SA 4.0", "Hershey", build_tree_copyright, contact}},
    {"klopfintro", {"--help"}, {"Usage: klopfintro\n", "scrolling text", "driver prompt"}},
    {"klopfintro", {"--version"}, {"klopfintro (KLOPFWERK) 1.0\n", contact}},
};

class HelpAndVersion : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpAndVersion, PrintBeforeAnyDeviceStartsAndExitZero) {
  const HelpCase& c = GetParam();
  for (const char* display : {"headless", "no-such-display"}) {
    const Answered answered = answer(c.program, c.arguments, {{"KLOPF_DISPLAY", display}});
    EXPECT_EQ(answered.exit_code, 0) << display << "\n" << answered.errors;
    EXPECT_EQ(answered.errors, "") << display;
    EXPECT_FALSE(answered.recorded) << "the device started (" << display << ")";
    for (const char* text : c.printed) {
      EXPECT_NE(answered.output.find(text), std::string::npos) << text << "\n" << answered.output;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpAndVersion, testing::ValuesIn(help_cases));

// Near misses are ordinary arguments: the program runs, and sees them.
TEST(HelpAndVersion, OtherWordsReachTheProgram) {
  for (const char* word : {"-help", "--HELP", "/h", "-v", "--versions", "help"}) {
    RunOptions options;
    options.arguments = {word};
    ProgramRun run = run_program("klopfwerk", "key 5\n", options);
    EXPECT_EQ(run.exit_code, 0) << word << "\n" << run.standard_error;
    EXPECT_NE(run.calls().find("first_argument => \"" + std::string(word) + "\""), std::string::npos) << word;
  }
}

// The usage fits a terminal of 80 columns.
TEST(HelpAndVersion, UsageLinesFitEightyColumns) {
  for (const char* program : {"klopfwerk", "klopfintro"}) {
    const Answered answered = answer(program, {"--help"});
    std::size_t start = 0;
    while (start < answered.output.size()) {
      const std::size_t end = answered.output.find('\n', start);
      const std::string line = answered.output.substr(start, end - start);
      EXPECT_LE(line.size(), 80u) << line;
      start = end == std::string::npos ? answered.output.size() : end + 1;
    }
  }
}

// Nothing to show graphics on: the program's own message on the screen,
// then on standard error one line of why and what would help.
struct HintCase {
  const char* what;
  const char* program;
  std::vector<std::pair<std::string, std::string>> environment;
  const char* hint;
};
void PrintTo(const HintCase& c, std::ostream* out) { *out << c.what; }

const HintCase hint_cases[] = {
    {"no adapter",
     "klopfwerk",
     {{"KLOPF_ADAPTER", "none"}},
     "klopfwerk: KLOPF_ADAPTER=none emulates no graphics card; leave it unset (vga) or name one of vga, cga,"},
    {"no adapter, intro", "klopfintro", {{"KLOPF_ADAPTER", "none"}}, "klopfintro: KLOPF_ADAPTER=none emulates"},
};

class NoGraphics : public testing::TestWithParam<HintCase> {};

TEST_P(NoGraphics, OneLineOnStandardErrorSaysWhy) {
  const HintCase& c = GetParam();
  RunOptions options;
  options.environment = c.environment;
  ProgramRun run = run_program(c.program, "key x\n", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.screen().find("Graphics error: Graphics hardware not detected"), std::string::npos) << run.screen();
  EXPECT_EQ(run.standard_error.rfind(c.hint, 0), 0u) << run.standard_error;
  EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1) << "one line: " << run.standard_error;
}

INSTANTIATE_TEST_SUITE_P(Programs, NoGraphics, testing::ValuesIn(hint_cases));

// No window system and nothing chosen: the terminal takes over and says
// nothing of the libraries that looked for a window; the hint comes after
// the program's last screen, which the terminal prints on standard output.
TEST(NoGraphics, WithoutAnyDisplayTheProbeIsQuietAndTheHintFollows) {
  SpawnOptions options;
  options.unset = {"KLOPF_DISPLAY",   "DISPLAY",       "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                   "SDL_VIDEODRIVER", "KLOPF_ADAPTER", "KLOPF_SCRIPT",    "KLOPF_RECORD"};
  options.input_file = klopf_test::fresh_directory("input") / "keys.txt";
  std::ofstream(options.input_file, std::ios::binary) << "x";
  SpawnedProgram program("klopfwerk", options);
  const std::optional<klopf_test::Ended> ended = program.wait(30);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 1) << program.errors();
  EXPECT_NE(program.output().find("Graphics error: Graphics hardware not detected"), std::string::npos);
  EXPECT_EQ(program.errors(),
            "klopfwerk: the terminal shows no graphics (it needs a terminal that shows pictures as standard output, "
            "KLOPF_TERMINAL_GRAPHICS unset or not none), and no other display opened (window: no window system); "
            "start it in a desktop session (or over ssh -X), or choose a display with KLOPF_DISPLAY (window, "
            "terminal, headless)\n");
}

TEST(NoGraphics, TheTerminalChosenByNameSaysSo) {
  SpawnOptions options;
  options.set = {{"KLOPF_DISPLAY", "terminal"}};
  options.unset = {"KLOPF_ADAPTER"};
  options.input_file = klopf_test::fresh_directory("input") / "keys.txt";
  std::ofstream(options.input_file, std::ios::binary) << "x";
  SpawnedProgram program("klopfwerk", options);
  const std::optional<klopf_test::Ended> ended = program.wait(30);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 1);
  EXPECT_EQ(
      program.errors(),
      "klopfwerk: the terminal display (KLOPF_DISPLAY=terminal) shows no graphics (it needs a terminal that shows "
      "pictures as standard output, KLOPF_TERMINAL_GRAPHICS unset or not none); in a desktop session leave "
      "KLOPF_DISPLAY unset or set it to window\n");
}

// A run that finds its graphics says nothing more.
TEST(NoGraphics, ARunWithGraphicsEndsWithoutANote) {
  ProgramRun run = run_program("klopfwerk", "key 5\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_error, "");
}

// Started from another directory than the one with its data files: with
// the program's own error, where they are and how to start it.
TEST(DataFilesElsewhere, TheNoteNamesTheirDirectoryAndHowToStart) {
  const fs::path elsewhere = klopf_test::fresh_directory("elsewhere");
  RunOptions options;
  options.working_dir = elsewhere;
  ProgramRun run = run_program("klopfwerk", "key x\n", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.screen().find("Device driver file not found (EGAVGA.GFX)"), std::string::npos) << run.screen();
  const std::string bin = fs::canonical(klopf_test::bin_dir()).string();
  EXPECT_EQ(run.standard_error,
            "klopfwerk: the driver and font files (*.GFX, *.CHR) are looked for in the current "
            "directory (" +
                fs::canonical(elsewhere).string() + "); they are in " + bin + ": start it there (cd " + bin +
                " && ./klopfwerk), or with `make run` in the source tree\n");
}

// The note comes at once, while the program still waits for the key over
// its error message (here a script without keys ends that wait), and once.
TEST(DataFilesElsewhere, TheNoteComesBeforeTheKeyWait) {
  for (const char* program : {"klopfwerk", "klopfintro"}) {
    RunOptions options;
    options.working_dir = klopf_test::fresh_directory(std::string("early_") + program);
    ProgramRun run = run_program(program, "", options);
    const std::size_t note = run.standard_error.find("are looked for in the current directory");
    const std::size_t wait_ended = run.standard_error.find("headless: script ended while waiting for a key");
    ASSERT_NE(note, std::string::npos) << run.standard_error;
    EXPECT_LT(note, wait_ended) << run.standard_error;
    EXPECT_EQ(run.standard_error.find("are looked for", note + 1), std::string::npos) << run.standard_error;
  }
}

TEST(DataFilesElsewhere, AProgramWithoutItsDataSaysWhatABuildDoes) {
  const fs::path alone = klopf_test::fresh_directory("alone");
  fs::copy_file(klopf_test::bin_dir() / "klopfwerk", alone / "klopfwerk");
  RunOptions options;
  options.working_dir = alone;
  ProgramRun run = run_program((alone / "klopfwerk").string(), "key x\n", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.standard_error.find("a build puts them beside the programs in build/bin, where `make run` starts it; "
                                    "an installed copy (make install, or the Debian package) is started by the "
                                    "command klopfwerk\n"),
            std::string::npos)
      << run.standard_error;
}

}  // namespace
