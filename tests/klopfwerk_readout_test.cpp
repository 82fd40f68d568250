// klopfwerk's measuring runs, driven through the headless device: the tempo
// and tolerance each run writes into the panel, and the flash box sequence.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::run_program;

// The text of an outtextxy call at (x, y), or empty when the line is another call.
std::string text_drawn_at(const std::string& line, const std::string& x_y) {
  std::string marker = " outtextxy " + x_y + " \"";
  std::size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  std::size_t start = at + marker.size();
  return line.substr(start, line.find('"', start) - start);
}

// Every readout of the run as "tempo tolerance", in order; the placeholders
// of the panel are left out.
std::vector<std::string> readouts(const ProgramRun& run) {
  std::vector<std::string> result;
  for (const std::string& line : run.lines("calls.log")) {
    std::string tempo = text_drawn_at(line, "480 90");
    if (!tempo.empty() && tempo != "BPM") result.push_back(tempo);
    std::string tolerance = text_drawn_at(line, "500 290");
    if (!tolerance.empty() && tolerance != "TO" && !result.empty()) result.back() += " " + tolerance;
  }
  return result;
}

// The flash box of every tap as "pattern colour", in order.
std::vector<std::string> flash_boxes(const ProgramRun& run) {
  std::vector<std::string> result;
  std::string fill;
  for (const std::string& line : run.lines("calls.log")) {
    std::size_t at = line.find(" setfillstyle ");
    if (at != std::string::npos) fill = line.substr(at + 14);
    if (line.find(" bar3d 100 100 200 200 5 ") != std::string::npos) result.push_back(fill);
  }
  return result;
}

struct ReadoutCase {
  const char* name;
  std::string script;  // ends with the menu key "5", so the mode must have returned
  std::size_t readout_count;
  std::vector<std::pair<std::size_t, std::string>> readouts_at;  // 1-based readout, "tempo tolerance"
};

void PrintTo(const ReadoutCase& c, std::ostream* out) { *out << c.name; }

class KlopfwerkReadout : public testing::TestWithParam<ReadoutCase> {};

TEST_P(KlopfwerkReadout, DrawsTempoAndTolerance) {
  const ReadoutCase& c = GetParam();
  ProgramRun run = run_program("klopfwerk", c.script);
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  std::vector<std::string> drawn = readouts(run);
  ASSERT_EQ(drawn.size(), c.readout_count);
  for (const auto& [number, expected] : c.readouts_at) {
    EXPECT_EQ(drawn[number - 1], expected) << "readout " << number;
  }
}

// Every script taps with "a" unless the case is about the key itself.
// Keys at times k * 1000 ms fall into a new clock second each.
const ReadoutCase readout_cases[] = {
    {"FixOneTapASecond", "wait 500\nkey 4\nrepeat 15 1000 a\nkey 5\n", 1, {{1, "64 8"}}},
    {"FixInsideOneSecond", "key 4\nrepeat 15 10 a\nkey 5\n", 1, {{1, "960 8"}}},
    {"FixUpperCaseSIsATap", "key 4\nrepeat 15 10 S\nkey 5\n", 1, {{1, "960 8"}}},
    {"FixExtendedKeyIsTwoTaps", "key 4\nkey <F1><F1><F1><F1><F1><F1><F1>a\nkey 5\n", 1, {{1, "960 8"}}},
    {"FixStopFirst", "key 4s5\n", 0, {}},
    {"FixStopAfter14", "key 4\nrepeat 14 1000 a\nkey s5\n", 0, {}},
    {"ExaktInsideOneSecond", "key 3\nrepeat 245 1 a\nkey 5\n", 1, {{1, "14760 0"}}},
    {"ExaktOneTapASecond", "key 3\nrepeat 245 1000 a\nkey 5\n", 1, {{1, "60 0"}}},
    {"ExaktHalfOver16Seconds", "key 3\nrepeat 245 62 a\nkey 5\n", 1, {{1, "923 0"}}},
    {"ExaktStopAfter244", "key 3\nrepeat 244 1 a\nkey s5\n", 0, {}},
    {"ExaktStopFirst", "key 3s5\n", 0, {}},
    {"Variabel3", "key 2\nkey 3<Enter>\nrepeat 3 1000 a\nkey 5\n", 1, {{1, "80 40"}}},
    {"Variabel16", "key 2\nkey 16<Enter>\nrepeat 16 1000 a\nkey 5\n", 1, {{1, "64 8"}}},
    {"Variabel48", "key 2\nkey 48<Enter>\nrepeat 48 1000 a\nkey 5\n", 1, {{1, "61 3"}}},
    {"Variabel60", "key 2\nkey 60<Enter>\nrepeat 60 1000 a\nkey 5\n", 1, {{1, "61 2"}}},
    {"VariabelTwoNumbersOnOneLine", "key 2\nkey 2<Space>30<Enter>\nrepeat 30 1000 a\nkey 5\n", 1, {{1, "62 4"}}},
    {"VariabelEmptyLinesFirst", "key 2\nkey <Enter><Enter>3<Enter>\nrepeat 3 1000 a\nkey 5\n", 1, {{1, "80 40"}}},
    {"VariabelStopFirst", "key 2\nkey 3<Enter>s5\n", 0, {}},
    {"AutomatikStopFirst", "key 1s5\n", 0, {}},
    {"AutomatikStopAfter7", "key 1\nrepeat 7 1000 a\nkey s5\n", 1, {{1, "75 30"}}},
    {"AutomatikGroupsCoverAllTaps", "key 1\nrepeat 8 1000 a\nkey s5\n", 2, {{1, "75 30"}, {2, "68 15"}}},
    {"AutomatikEndsAt120",
     "key 1\nrepeat 120 1000 a\nkey 5\n",
     30,
     {{1, "75 30"}, {2, "68 15"}, {20, "61 2"}, {30, "61 1"}}},
    {"AutomatikHalfAt104", "key 1\nrepeat 120 70 a\nkey 5\n", 30, {{26, "788 1"}}},
    {"AutomatikHalfAt116", "key 1\nrepeat 120 65 a\nkey 5\n", 30, {{29, "878 1"}}},
    // Only the second of the minute counts: 05, 05 a minute later, 06.
    {"SameSecondOfNextMinuteAddsNothing",
     "key 2\nkey 3<Enter>\nclock 12:00:05.00\nkey a\nwait 10\nclock 12:01:05.00\nkey a\n"
     "wait 1000\nkey a\nkey 5\n",
     1,
     {{1, "120 40"}}},
    // 59, then 00 of the next minute twice.
    {"NewMinuteAddsOne",
     "key 2\nkey 3<Enter>\nclock 12:00:59.00\nkey a\nwait 10\nclock 12:01:00.00\nkey a\n"
     "wait 10\nkey a\nkey 5\n",
     1,
     {{1, "120 40"}}},
    // 10, 10, 13: a pause of three seconds adds one.
    {"PauseAddsOne",
     "key 2\nkey 3<Enter>\nclock 12:00:10.00\nkey a\nwait 500\nkey a\nclock 12:00:13.00\nkey a\nkey 5\n",
     1,
     {{1, "120 40"}}},
};

INSTANTIATE_TEST_SUITE_P(Runs, KlopfwerkReadout, testing::ValuesIn(readout_cases),
                         [](const testing::TestParamInfo<ReadoutCase>& tested) { return tested.param.name; });

// A refused count draws the question again and reads on; 3 then is taken.
class KlopfwerkRefusedCount : public testing::TestWithParam<const char*> {};

TEST_P(KlopfwerkRefusedCount, AsksAgain) {
  std::string script = std::string("key 2\nkey ") + GetParam() + "<Enter>\nkey 3<Enter>\nrepeat 3 1000 a\nkey 5\n";
  ProgramRun run = run_program("klopfwerk", script);
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(readouts(run), std::vector<std::string>{"80 40"});
  std::vector<std::string> questions;
  for (const std::string& line : run.lines("calls.log")) {
    std::string text = text_drawn_at(line, "127 47");
    if (!text.empty()) questions.push_back(text);
  }
  EXPECT_EQ(questions, (std::vector<std::string>{"Aufl\u00f6sung?", "Aufl\u00f6sung?"}));
}

INSTANTIATE_TEST_SUITE_P(Counts, KlopfwerkRefusedCount,
                         testing::Values("2", "61", "0", "-5", "99999999999", "abc", "1.5", "-"));

TEST(KlopfwerkFlashBox, StartsFromTheFixedGenerator) {
  ProgramRun run = run_program("klopfwerk", "key 4aas5\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(flash_boxes(run), (std::vector<std::string>{"0 12", "10 4"}));
}

TEST(KlopfwerkFlashBox, ContinuesAcrossRunsOfTheOtherModes) {
  // 15 taps of Fix, 1 of Variabel: the same boxes as 16 taps of one Exakt run.
  ProgramRun two_runs = run_program("klopfwerk", "key 4\nrepeat 15 10 a\nkey 2\nkey 3<Enter>as5\n");
  ProgramRun one_run = run_program("klopfwerk", "key 3\nrepeat 16 10 a\nkey s5\n");
  ASSERT_EQ(two_runs.exit_code, 0) << two_runs.standard_error;
  ASSERT_EQ(one_run.exit_code, 0) << one_run.standard_error;
  EXPECT_EQ(flash_boxes(two_runs), flash_boxes(one_run));
  for (const ProgramRun* run : {&two_runs, &one_run}) {
    EXPECT_EQ(run->calls().find("randomize_from_clock"), std::string::npos);
  }
}

TEST(KlopfwerkFlashBox, AutomatikReseedsFromTheClockBeforeItsFirstTap) {
  auto automatik_at = [](const std::string& time) {
    return run_program("klopfwerk", "clock " + time + "\nkey 1\nrepeat 4 10 a\nkey s5\n");
  };
  ProgramRun noon = automatik_at("12:00:00.00"), again = automatik_at("12:00:00.00"),
             later = automatik_at("17:34:56.78");
  ProgramRun fixed = run_program("klopfwerk", "key 4\nrepeat 4 10 a\nkey s5\n");
  for (const ProgramRun* run : {&noon, &again, &later, &fixed}) ASSERT_EQ(run->exit_code, 0);
  EXPECT_EQ(flash_boxes(noon), flash_boxes(again));
  EXPECT_NE(flash_boxes(noon), flash_boxes(later));
  EXPECT_NE(flash_boxes(noon), flash_boxes(fixed));

  // Once, after the prompt and before the first box is drawn.
  std::string calls = noon.calls();
  std::size_t prompt = calls.find("outtextxy 127 47 \"Start mit Taste!\"");
  std::size_t reseed = calls.find("randomize_from_clock");
  std::size_t first_box = calls.find("random_below");
  ASSERT_NE(reseed, std::string::npos);
  EXPECT_LT(prompt, reseed);
  EXPECT_LT(reseed, first_box);
  EXPECT_EQ(calls.find("randomize_from_clock", reseed + 1), std::string::npos);
}

}  // namespace
