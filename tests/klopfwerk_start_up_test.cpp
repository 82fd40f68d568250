// klopfwerk's start-up on every adapter, its failure reports, and its farewell.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using klopf_test::copy_of_data_files;
using klopf_test::ProgramRun;
using klopf_test::run_program;
using klopf_test::RunOptions;

// Takes the first line of calls.log that holds the call and cuts it from the call's name up to the
// arrow, so a line ending in `initgraph 9 2 "" => ...` gives `initgraph 9 2 ""`. A line without an
// arrow would be returned to its end, since substr clamps the length.
std::string initgraph_line(const ProgramRun& run) {
  for (const std::string& line : run.lines("calls.log")) {
    std::size_t at = line.find(" initgraph ");
    // "initgraph DRIVER MODE PATH", without the result the call reports back.
    if (at != std::string::npos) return line.substr(at + 1, line.find(" =>") - at - 1);
  }
  // No call found: the empty string equals none of the expected texts, so the comparison fails for
  // a run that never reached initgraph.
  return {};
}

struct AdapterCase {
  const char* adapter;
  const char* initgraph_plain;  // without the switch
  const char* initgraph_high;   // with /H as the first argument
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of AdapterCase.
void PrintTo(const AdapterCase& c, std::ostream* out) { *out << c.adapter; }

struct ArgumentsCase {
  std::vector<std::string> arguments;
  bool high_resolution;
};

// Only a first argument that begins with /H in either case counts as the switch: "/Hx" does, "-H"
// and a bare "/" do not, and neither does "/H" in second place.
const ArgumentsCase argument_cases[] = {
    {{}, false},     {{"/H"}, true}, {{"/h"}, true}, {{"/Hx"}, true},
    {{"-H"}, false}, {{"H"}, false}, {{"/"}, false}, {{"x", "/H"}, false},
};

class KlopfwerkModeTable : public testing::TestWithParam<AdapterCase> {};

// Each of the ten adapters is run with all eight argument lists, 80 program runs in all. The
// checks are EXPECTs, so one wrong pair does not hide the others.
TEST_P(KlopfwerkModeTable, ChoosesDriverAndModeForEverySwitch) {
  const AdapterCase& c = GetParam();
  for (const ArgumentsCase& arguments : argument_cases) {
    RunOptions options;
    options.arguments = arguments.arguments;
    options.environment = {{"KLOPF_ADAPTER", c.adapter}};
    ProgramRun run = run_program("klopfwerk", "key 5\n", options);
    std::string shown;
    // Brackets keep the arguments apart in the failure message; with no arguments nothing is
    // shown.
    for (const std::string& a : arguments.arguments) shown += " [" + a + "]";
    EXPECT_EQ(run.exit_code, 0) << "arguments" << shown << "\n" << run.standard_error << run.screen();
    EXPECT_EQ(initgraph_line(run), arguments.high_resolution ? c.initgraph_high : c.initgraph_plain)
        << "arguments" << shown;
  }
}

// The switch makes a difference only for ega and ega64, where mode 0 becomes 1; the other rows
// expect the same call twice. pc3270 expects the same call as cga.
INSTANTIATE_TEST_SUITE_P(Adapters, KlopfwerkModeTable,
                         testing::Values(AdapterCase{"cga", "initgraph 1 1 \"\"", "initgraph 1 1 \"\""},
                                         AdapterCase{"mcga", "initgraph 2 1 \"\"", "initgraph 2 1 \"\""},
                                         AdapterCase{"ega", "initgraph 3 0 \"\"", "initgraph 3 1 \"\""},
                                         AdapterCase{"ega64", "initgraph 4 0 \"\"", "initgraph 4 1 \"\""},
                                         AdapterCase{"egamono", "initgraph 5 0 \"\"", "initgraph 5 0 \"\""},
                                         AdapterCase{"ibm8514", "initgraph 6 0 \"\"", "initgraph 6 0 \"\""},
                                         AdapterCase{"herc", "initgraph 7 0 \"\"", "initgraph 7 0 \"\""},
                                         AdapterCase{"att400", "initgraph 8 1 \"\"", "initgraph 8 1 \"\""},
                                         AdapterCase{"vga", "initgraph 9 2 \"\"", "initgraph 9 2 \"\""},
                                         AdapterCase{"pc3270", "initgraph 1 1 \"\"", "initgraph 1 1 \"\""}),
                         [](const testing::TestParamInfo<AdapterCase>& tested) {
                           // The adapter becomes part of the test's name, so it has to be unique
                           // and made of letters and digits.
                           return std::string(tested.param.adapter);
                         });

std::string first_row(const ProgramRun& run) { return run.screen().substr(0, run.screen().find('\n')); }

TEST(KlopfwerkStartUp, WithoutAdapterReportsWaitsForAKeyAndEndsWith1) {
  RunOptions options;
  options.environment = {{"KLOPF_ADAPTER", "none"}};
  // The key comes only after 2000 ms. The end at virtual time 2000 with no key left over shows
  // that the program waited for this key and took it.
  ProgramRun run = run_program("klopfwerk", "wait 2000\nkey x\n", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(first_row(run), "Graphics error: Graphics hardware not detected");
  EXPECT_NE(run.final_json().find("\"keys_waiting\": 0"), std::string::npos) << run.final_json();
  EXPECT_NE(run.final_json().find("\"virtual_ms\": 2000"), std::string::npos) << run.final_json();
  EXPECT_EQ(run.calls().find("initgraph"), std::string::npos);

  // With an empty script no key ever comes. Exit code 3 instead of 1 tells that the program was
  // still waiting when the script ran out.
  ProgramRun no_key = run_program("klopfwerk", "", options);
  EXPECT_EQ(no_key.exit_code, 3) << "must wait for a key";
}

// Opening for both reading and writing does not truncate, so only the first 16 bytes change and
// the rest of the file stays. The file must exist, because this mode does not create one.
void scramble(const fs::path& file) {
  std::fstream data(file, std::ios::in | std::ios::out | std::ios::binary);
  data.write("garbage!garbage!", 16);
}

TEST(KlopfwerkStartUp, MissingDriverFileIsReported) {
  RunOptions options;
  options.working_dir = klopf_test::fresh_directory("empty");
  ProgramRun run = run_program("klopfwerk", "key x\n", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(first_row(run), "Graphics error: Device driver file not found (EGAVGA.GFX)");
}

TEST(KlopfwerkStartUp, CorruptDriverFileIsReported) {
  RunOptions options;
  // The damage is done to a copy, so the data files that other tests use stay whole.
  options.working_dir = copy_of_data_files();
  scramble(options.working_dir / "EGAVGA.GFX");
  ProgramRun run = run_program("klopfwerk", "key x\n", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(first_row(run), "Graphics error: Invalid device driver file (EGAVGA.GFX)");
}

TEST(KlopfwerkStartUp, CorruptFontFileDoesNotStopTheProgram) {
  RunOptions options;
  options.working_dir = copy_of_data_files();
  scramble(options.working_dir / "TRIPLEX.CHR");
  ProgramRun run = run_program("klopfwerk", "key 4\nrepeat 15 1000 a\nkey 5\n", options);
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  // This call shows that the program went on drawing text in spite of the font, and the prompt
  // below that it came to its normal farewell.
  EXPECT_NE(run.calls().find("outtextxy 480 90 \"64\""), std::string::npos);
  EXPECT_EQ(first_row(run).substr(0, 4), "KVR>");
}

// The x is struck at 2000 ms and the program ends at 5000 ms, so it falls into the pause. It must
// still be waiting at the end, which means the farewell neither reads keys nor is cut short by
// one.
TEST(KlopfwerkFarewell, ImitatesAPromptAndLeavesAKeyStruckInThePause) {
  ProgramRun run = run_program("klopfwerk", "key 5\nwait 2000\nkey x\n");
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  std::vector<std::string> rows = run.lines("screen.txt");
  // An ASSERT, because the next lines index both rows.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "KVR>jetzt k\u00f6nnen sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH");
  EXPECT_EQ(rows[1], "KVR");
  std::string final_json = run.final_json();
  EXPECT_NE(final_json.find("\"mode\": \"text\""), std::string::npos) << final_json;
  // Columns and rows count from 1: after the three letters of "KVR" in the second row the cursor
  // stands in column 4.
  EXPECT_NE(final_json.find("\"cursor\": {\"column\": 4, \"row\": 2}"), std::string::npos) << final_json;
  EXPECT_NE(final_json.find("\"keys_waiting\": 1"), std::string::npos) << final_json;
  EXPECT_NE(final_json.find("\"virtual_ms\": 5000"), std::string::npos) << final_json;
}

TEST(KlopfwerkFarewell, ShowsOnlyThePromptDuringThePause) {
  // The snapshot at 4900 ms lies just before the end at 5000 ms. The first row must still hold the
  // bare prompt then, without the sentence that follows it in the finished screen.
  ProgramRun run = run_program("klopfwerk", "key 5\nwait 4900\nsnap pause\n");
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  std::string pause = run.file("pause.txt");
  EXPECT_EQ(pause.substr(0, pause.find('\n')), "KVR>");
}

}  // namespace
