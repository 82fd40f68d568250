// The headless device, driven through the console probe program: virtual
// time, the script's keys and snaps, breaks, the ends of a program and what
// is recorded.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/png_image.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/program_run.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::run_program;

// Runs the klopf_probe program once: the first argument picks the probe's mode, the script feeds
// the headless device, and the environment adds settings such as KLOPF_ADAPTER. The returned run
// holds the exit code, standard error and recorded files that the tests compare. The environment
// is taken by value so that it can be moved into the options.
ProgramRun probe(const std::vector<std::string>& arguments, const std::string& script,
                 std::vector<std::pair<std::string, std::string>> environment = {}) {
  klopf_test::RunOptions options;
  options.arguments = arguments;
  options.environment = std::move(environment);
  return run_program("klopf_probe", script, options);
}

// The rows of a recorded screen that hold something, top to bottom.
std::vector<std::string> shown_rows(const ProgramRun& run, const std::string& file = "screen.txt") {
  // Blank rows are dropped, so a comparison with this result checks the order of the texts but not
  // their place on the screen. Tests that care about the place index run.lines() directly.
  std::vector<std::string> rows;
  for (const std::string& row : run.lines(file)) {
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using Lines = std::vector<std::string>;

TEST(HeadlessTime, TypeAheadWaitsAtOnceAndAReadJumpsToTheNextKey) {
  ProgramRun run = probe({"read_key"}, "key ab\nwait 500\nkey c\n");
  // Keys a and b lie at 0 ms, so both reads return without time passing; the third has to jump to
  // 500. The last entry has no "=>" because that read never returned: the script had ended.
  EXPECT_EQ(run.lines("calls.log"),
            (Lines{"0 read_key => 97", "0 write_line \"97\"", "0 read_key => 98", "0 write_line \"98\"",
                   "500 read_key => 99", "500 write_line \"99\"", "500 read_key"}));
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(contains(run.standard_error, "headless: script ended while waiting for a key"));
  // Three written lines take the cursor from row 1 to row 4.
  EXPECT_EQ(run.final_json(),
            "{\"exit_code\": 3, \"mode\": \"text\", \"cursor\": {\"column\": 1, \"row\": 4}, "
            "\"virtual_ms\": 500, \"keys_waiting\": 0}\n");
}

// A read or a poll that waits is stamped with the time it returned: when
// its key or line had come, or when the break cut it short.
TEST(HeadlessRecord, ReadsAreStampedWhenTheyReturn) {
  struct Case {
    const char* mode;
    const char* script;
    const char* call;
  };
  const Case cases[] = {
      {"read_key", "wait 300\nkey a\n", "300 read_key => 97\n"},
      {"read_line", "key ab\nwait 300\nkey c<Enter>\n", "300 read_line => \"abc\"\n"},
      {"read_integer", "key 1\nwait 250\nkey 2<Enter>\n", "250 read_integer => true 12\n"},
      {"read_key", "wait 400\nkey <Ctrl-Break>\n", "400 read_key\n"},
      // A poll that waits, for a key or until the break.
      {"poll", "wait 500\nkey x\n", "500 key_pressed => true\n"},
      {"poll", "wait 2084\nkey <Ctrl-Break>\n", "2084 key_pressed"},
  };
  for (const Case& c : cases) {
    ProgramRun run = probe({c.mode}, c.script);
    EXPECT_TRUE(contains(run.calls(), c.call)) << c.mode << ":\n" << run.calls();
    EXPECT_NE(run.calls().rfind(std::string("0 ") + c.mode, 0), 0u) << run.calls();
  }
}

TEST(HeadlessTime, SecondEmptyPollJumpsToTheNextKey) {
  ProgramRun run = probe({"poll"}, "wait 700\nkey x\n");
  EXPECT_EQ(run.lines("calls.log"), (Lines{"0 key_pressed => false", "700 key_pressed => true", "700 read_key => 120",
                                           "700 write_line \"120\"", "700 key_pressed => false", "700 key_pressed"}));
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(contains(run.standard_error, "headless: script ended while waiting for a key"));
}

TEST(HeadlessTime, APauseIsSplitAtASnapItCrosses) {
  // Ticks at 0, 100, 200 ...; the pause from 200 to 300 crosses the snap at 250.
  ProgramRun run = probe({"pause"}, "wait 250\nsnap mid\nwait 200\nkey <Ctrl-Break>\n");
  // The ticks of 0, 100 and 200 are on the screen at 250; the one of 300 must not be.
  EXPECT_EQ(shown_rows(run, "mid.txt"), (Lines{"tick", "tick", "tick"}));
  // The recorded text file keeps the blank rows too, so it has the full 25 rows of the screen.
  EXPECT_EQ(run.lines("mid.txt").size(), 25u);
  // The split does not show in the log: the pause stays one call of 100 ms, and the next tick
  // comes at 300 as if no snap had been taken.
  EXPECT_TRUE(contains(run.calls(), "200 pause_ms 100\n300 write_line \"tick\""));
  // The break at 450 ends the pause from 400 to 500 there.
  EXPECT_EQ(shown_rows(run), (Lines{"tick", "tick", "tick", "tick", "tick", "^C"}));
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_TRUE(contains(run.final_json(), "\"virtual_ms\": 450,"));
  EXPECT_TRUE(contains(run.calls(), "400 pause_ms 100\n"));
  platform::RgbImage snap;
  // A snap leaves a text file and a picture under the same name; in text mode the picture is 640
  // by 400.
  ASSERT_TRUE(platform::read_png(run.record_dir / "mid.png", snap));
  EXPECT_EQ(snap.width, 640);
  EXPECT_EQ(snap.height, 400);
}

TEST(HeadlessTime, ASnapWaitsUntilTheKeysBeforeItAreRead) {
  ProgramRun run = probe({"read_key"}, "key a\nsnap after_a\nwait 100\nkey b\nsnap after_b\n");
  // The snap has the same time as the key, 0 ms. It must still show 97, which the probe writes
  // after reading that key.
  EXPECT_EQ(shown_rows(run, "after_a.txt"), (Lines{"97"}));
  EXPECT_EQ(shown_rows(run, "after_b.txt"), (Lines{"97", "98"}));
}

TEST(HeadlessTime, PastTheTimeLimitWithNoKeysLeftTheProgramEnds) {
  // The probe never reads, so the snap is still pending at the end.
  ProgramRun run = probe({"pause"}, "key a\nsnap never_read\n");
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(contains(run.standard_error, "headless: virtual time limit"));
  EXPECT_EQ(run.file("never_read.txt"), run.screen());
  // The pauses are 100 ms long, so the end falls on a multiple of 100. The one waiting key is the
  // unread a; the closing brace in the expected text keeps a count such as 10 from matching.
  EXPECT_TRUE(contains(run.final_json(), "\"virtual_ms\": 600100, \"keys_waiting\": 1}"));
  // A break behind the unread key comes all the same, at its time.
  ProgramRun broken = probe({"pause"}, "key a\nwait 250\nkey b<Ctrl-Break>\nsnap never_read\n");
  EXPECT_EQ(broken.exit_code, 255);
  EXPECT_EQ(broken.file("never_read.txt"), broken.screen());
  EXPECT_TRUE(contains(broken.final_json(), "\"virtual_ms\": 250, \"keys_waiting\": 0}")) << broken.final_json();
}

TEST(HeadlessTime, ClockReadsNoonPlusVirtualTimeUnlessSet) {
  struct Case {
    std::string script;
    Lines rows;
  };
  // The readings are 1010 ms apart, and the probe prints the parts without leading zeros. The
  // second case runs over midnight: 23:59:59.50 plus 1.01 s is 0:0:0.51. In the third the clock is
  // set at 1000, so the reading at 1010 is 10 ms later, 8:30:0.1, and the one at 2020 is 8:30:1.2.
  const Case cases[] = {
      {"", {"12:0:0.0", "12:0:1.1", "12:0:2.2"}},
      {"clock 23:59:59.50\n", {"23:59:59.50", "0:0:0.51", "0:0:1.52"}},
      {"wait 1000\nclock 08:30:00.00\n", {"12:0:0.0", "8:30:0.1", "8:30:1.2"}},
  };
  for (const Case& c : cases) {
    ProgramRun run = probe({"clock"}, c.script);
    EXPECT_EQ(shown_rows(run), c.rows) << c.script;
    EXPECT_EQ(run.exit_code, 0);
  }
}

// One place where a break can strike. The field where becomes the test's name, so it must be
// unique and hold just letters, digits and underscores; rows are the non-blank rows left on the
// final screen.
struct BreakCase {
  const char* where;
  const char* probe_mode;
  const char* script;
  Lines rows;
};

class HeadlessBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(HeadlessBreak, DropsWaitingKeysWritesCaretCAndEndsWith255) {
  const BreakCase& c = GetParam();
  ProgramRun run = probe({c.probe_mode}, c.script);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(shown_rows(run), c.rows);
  // This holds for keys on either side of the break: the zz typed behind it in two of the cases
  // must not be counted as waiting either.
  EXPECT_TRUE(contains(run.final_json(), "\"keys_waiting\": 0}"));
}

// The wait before the break decides what survives. Without one, the typed line is dropped before
// it is even echoed, leaving "^C" alone. With 1 ms between, the line is read first: the backspace
// removes the 3, the echo shows 40 and the probe answers [40]. A break within a line puts "^C"
// right behind the echo, as in abc^C.
INSTANTIATE_TEST_SUITE_P(
    Places, HeadlessBreak,
    ::testing::Values(
        BreakCase{"in_read_key", "read_key", "key a\nwait 10\nkey <Ctrl-Break>\n", {"97", "^C"}},
        BreakCase{"in_read_line", "read_line", "key abc\nwait 10\nkey <Ctrl-Break>\n", {"abc^C"}},
        // Struck together: the break drops the line typed before it.
        BreakCase{
            "dropping_the_keys_struck_before_it", "read_line", "key 3<Backspace>40<Enter><Ctrl-Break>zz\n", {"^C"}},
        BreakCase{"after_the_keys_read_before_it",
                  "read_line",
                  "key 3<Backspace>40<Enter>\nwait 1\nkey <Ctrl-Break>zz\n",
                  {"40", "[40]", "^C"}},
        BreakCase{"in_read_integer", "read_integer", "key 12<Enter>\nwait 5\nkey <Ctrl-Break>\n", {"12", "12", "^C"}},
        BreakCase{"after_a_write", "write_loop", "key <Ctrl-Break>\n", {"1", "^C"}},
        BreakCase{"in_polling", "poll", "wait 10\nkey <Ctrl-Break>\n", {"^C"}}),
    [](const auto& tested) { return std::string(tested.param.where); });

// One way for the probe to end once its handlers are installed. The field ending is passed as the
// argument after "handlers"; an empty message matches whatever standard error holds.
struct EndingCase {
  const char* ending;
  const char* script;
  int exit_code;
  const char* message;  // a part of standard error
  Lines rows;
};

class HeadlessEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(HeadlessEnding, RunsTheHandlerChainNewestFirst) {
  const EndingCase& c = GetParam();
  ProgramRun run = probe({"handlers", c.ending}, c.script);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_TRUE(contains(run.standard_error, c.message)) << run.standard_error;
  EXPECT_EQ(shown_rows(run), c.rows);
  // The recorded exit code must agree with the one the process returned. The comma ends the
  // number, so 1 cannot match 100.
  EXPECT_TRUE(contains(run.final_json(), "\"exit_code\": " + std::to_string(c.exit_code) + ","));
}

const Lines handler_rows = {"installed", "second handler", "first handler"};

// Two cases share the ending read_key, so the test name adds the exit code to stay unique:
// read_key_3 and read_key_255. In the break case "^C" comes before the handlers' lines, which
// shows that it is written before the chain runs.
INSTANTIATE_TEST_SUITE_P(
    Ends, HeadlessEnding,
    ::testing::Values(
        EndingCase{"exit1", "", 1, "", handler_rows}, EndingCase{"return", "", 0, "", handler_rows},
        EndingCase{"throw", "", 3, "uncaught exception: probe failure", handler_rows},
        EndingCase{"segv", "", 3, "SIGSEGV", handler_rows},
        EndingCase{"read_key", "", 3, "headless: script ended while waiting for a key", handler_rows},
        EndingCase{
            "read_key", "wait 5\nkey <Ctrl-Break>\n", 255, "", {"installed", "^C", "second handler", "first handler"}}),
    [](const auto& tested) { return std::string(tested.param.ending) + "_" + std::to_string(tested.param.exit_code); });

TEST(HeadlessRecord, ToneChangesAreLogged) {
  ProgramRun run = probe({"tones"}, "");
  // tones.log holds changes, not calls. Going to 18 and back to 440 within millisecond 100 leaves
  // no entry, nor does the second tone_off at 200, though calls.log lists all of these calls.
  EXPECT_EQ(run.lines("tones.log"), (Lines{"0 440", "150 880", "200 off"}));
  EXPECT_TRUE(contains(run.calls(), "100 tone_on 18\n100 tone_on 440\n100 pause_ms 50\n"));
  EXPECT_TRUE(contains(run.calls(), "200 tone_off\n200 tone_off\n"));
}

TEST(HeadlessRecord, RandomSequenceStartsFromSeedZero) {
  ProgramRun run = probe({"random"}, "");
  // The exact numbers depend on the generator and on the order and limits of the draws, so a
  // change to any of these shifts them. The last one, 160, follows randomize_from_clock and must
  // still be the same in each run.
  EXPECT_EQ(shown_rows(run), (Lines{"0", "12", "10", "4", "160"}));
  EXPECT_TRUE(contains(run.calls(), "0 random_below 11 => 0\n0 write_line \"0\"\n0 random_below 14 => 12\n"));
  EXPECT_TRUE(contains(run.calls(), "0 randomize_from_clock\n0 random_below 1000 => 160\n"));
}

TEST(HeadlessRecord, WrapAndScrollOnTheRecordedScreen) {
  ProgramRun run = probe({"wrap"}, "");
  Lines rows = run.lines("screen.txt");
  // The rows are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "B" + std::string(19, 'x'));  // the wrapped part; its first row scrolled away
  EXPECT_EQ(rows[1], "row 1");
  EXPECT_EQ(rows[23], "row 23");
  EXPECT_EQ(rows[24], "end");
  // "end" is written without a new line, so the cursor stays behind its three letters, in column 4
  // of the last row.
  EXPECT_TRUE(contains(run.final_json(), "\"cursor\": {\"column\": 4, \"row\": 25}"));
}

TEST(HeadlessRecord, FirstArgumentOfTheCommandLine) {
  EXPECT_EQ(shown_rows(probe({"args", "/h", "x"}, "")), (Lines{"[args]"}));
}

TEST(HeadlessRecord, GraphicsPictureIsKeptWhenGraphicsModeIsLeft) {
  ProgramRun run = probe({"graphics_then_text"}, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(shown_rows(run), (Lines{"back"}));
  EXPECT_TRUE(contains(run.final_json(), "\"mode\": \"text\""));
  platform::RgbImage picture;
  ASSERT_TRUE(platform::read_png(run.record_dir / "graphics.png", picture));
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  // Pixels are stored row by row, so the index is y * 640 + x: this is the point (10, 10), the
  // next one (300, 100). The size checks above keep both indexes valid.
  const platform::Rgb red = picture.pixels[10 * 640 + 10];
  const platform::Rgb outside = picture.pixels[100 * 640 + 300];
  EXPECT_TRUE(red.r > 100 && red.g < 50 && red.b < 50);
  EXPECT_TRUE(outside.r == 0 && outside.g == 0 && outside.b == 0);

  ProgramRun text_only = probe({"read_key"}, "key a\n");
  EXPECT_FALSE(std::filesystem::exists(text_only.record_dir / "graphics.png"));
}

TEST(HeadlessRecord, EchoOverGraphicsLeavesThePictureAndMovesDownARow) {
  ProgramRun run = probe({"echo_graphics"}, "key 12<Backspace>3 4\nsnap typing\nwait 10\nkey <Enter>\n");
  EXPECT_EQ(run.exit_code, 3);
  // After the backspace the line reads "13 4". The second number comes out of the same line, so
  // this read also returns at 10, the time of the Enter.
  EXPECT_TRUE(contains(run.calls(), "10 read_integer => true 4\n10 write_line \"4\""));
  // Echo on row 1, then the two results on rows 2 and 3, the cursor on row 4.
  EXPECT_TRUE(contains(run.final_json(), "\"mode\": \"graphics\", \"cursor\": {\"column\": 1, \"row\": 4}"));
  // The first picture is taken before Enter, with the echo alone; the second is the picture at the
  // end, with the results below it.
  klopf_test::expect_png_matches_golden(run.record_dir / "typing.png", "headless_echo_typing");
  klopf_test::expect_png_matches_golden(run.record_dir / "graphics.png", "headless_echo_done");
}

TEST(HeadlessRecord, AdapterSetsTheModeOfTheRecordedPicture) {
  ProgramRun cga = probe({"echo_graphics"}, "", {{"KLOPF_ADAPTER", "cga"}});
  platform::RgbImage picture;
  ASSERT_TRUE(platform::read_png(cga.record_dir / "graphics.png", picture));
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 200);
  // Without an adapter the probe ends with 1, not with the 2 that a refused setting gives.
  ProgramRun none = probe({"echo_graphics"}, "", {{"KLOPF_ADAPTER", "none"}});
  EXPECT_EQ(none.exit_code, 1);
}

// Start-up settings are checked before the program runs; these runs set the
// environment themselves.
struct StartCase {
  const char* what;
  // Assignments placed as they are in the shell command; DIR stands for the test's fresh
  // directory, whose path is not known until the test runs.
  std::string environment;
  std::string message;
};

class HeadlessStartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(HeadlessStartUp, BadSettingEndsWithCode2AndAClearMessage) {
  std::filesystem::path dir = klopf_test::fresh_directory("start");
  std::ofstream(dir / "bad.txt") << "key a\nwait soon\n";
  std::ofstream(dir / "plain_file") << "x";
  std::string environment = GetParam().environment;
  for (std::string::size_type at; (at = environment.find("DIR")) != std::string::npos;) {
    environment.replace(at, 3, dir.string());
  }
  std::string command = "env -u KLOPF_SCRIPT -u KLOPF_RECORD -u KLOPF_ADAPTER -u KLOPF_SCALE KLOPF_DISPLAY=headless " +
                        environment + " " + (klopf_test::bin_dir() / "klopf_probe").string() +
                        " handlers return >/dev/null 2>" + (dir / "err.txt").string();
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string message = klopf_test::read_file(dir / "err.txt");
  EXPECT_TRUE(contains(message, GetParam().message)) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HeadlessStartUp,
    ::testing::Values(
        StartCase{"bad_display", "KLOPF_DISPLAY=screen",
                  "KLOPF_DISPLAY=screen is not a display; accepted: window, terminal, headless"},
        StartCase{"bad_adapter", "KLOPF_ADAPTER=vga2", "KLOPF_ADAPTER=vga2 is not an adapter; accepted: vga, cga"},
        // Refused on every device, not only where a window opens.
        StartCase{"bad_scaling", "KLOPF_SCALE=smooth",
                  "KLOPF_SCALE=smooth is not a way of scaling; accepted: sharp, whole"},
        StartCase{"missing_script", "KLOPF_SCRIPT=DIR/none.txt", "none.txt: cannot read it"},
        StartCase{"bad_script_line", "KLOPF_SCRIPT=DIR/bad.txt", "line 2: \"wait soon\": wait needs milliseconds"},
        StartCase{"record_dir_under_a_file", "KLOPF_RECORD=DIR/plain_file/rec", "KLOPF_RECORD="}),
    [](const auto& tested) { return std::string(tested.param.what); });

TEST(HeadlessStartUpOk, WithoutScriptOrRecordTheProgramRunsAndEnds) {
  std::string command = "env -u KLOPF_SCRIPT -u KLOPF_RECORD KLOPF_DISPLAY=headless " +
                        (klopf_test::bin_dir() / "klopf_probe").string() + " handlers return >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

// SIGINT and SIGTERM act as a break: a program busy writing ends with 255
// after "^C". The signal comes whenever it comes; the outcome is the same.
TEST(HeadlessSignals, InterruptAndTerminateActAsABreak) {
  for (const char* signal : {"INT", "TERM"}) {
    std::filesystem::path dir = klopf_test::fresh_directory("signal");
    // The 0.3 seconds are real time, unlike the scripts' waits. --preserve-status makes timeout
    // hand on the program's own exit code instead of its usual 124 for a run that was cut off.
    std::string command = std::string(
                              "env -u KLOPF_SCRIPT -u KLOPF_RECORD KLOPF_DISPLAY=headless timeout "
                              "--preserve-status -s ") +
                          signal + " 0.3 " + (klopf_test::bin_dir() / "klopf_probe").string() +
                          " write_loop >/dev/null 2>" + (dir / "err.txt").string();
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    // A program killed by the signal itself would give 130 or 143 here, so 255 shows that the
    // signal was caught and handled as a break.
    EXPECT_EQ(WEXITSTATUS(status), 255) << signal;
  }
}

}  // namespace
