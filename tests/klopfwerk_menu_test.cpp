// klopfwerk's menu loop: what a key does there, and the panel drawn only once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::run_program;

// One entry per menu pass: the key that pass read ("?" when the run ended).
std::vector<std::string> menu_passes(const ProgramRun& run) {
  std::vector<std::string> passes;
  bool in_menu = false;
  for (const std::string& line : run.lines("calls.log")) {
    // The text at 135 25 marks the start of a pass. Its entry stays "?" until a key is read, so a
    // run that ends while the menu waits still shows that pass.
    if (line.find(" outtextxy 135 25 ") != std::string::npos) {
      passes.push_back("?");
      in_menu = true;
    }
    std::size_t at = line.find(" read_key => ");
    // Only the first key after the menu text belongs to the pass. Clearing in_menu keeps taps and
    // count digits read inside a mode out of the list, and the check also ensures that back() has
    // an entry to overwrite.
    if (at != std::string::npos && in_menu) {
      // 13 is the length of " read_key => ", so what remains is the key's decimal code, such as
      // "54" for the 6 key.
      passes.back() = line.substr(at + 13);
      in_menu = false;
    }
  }
  return passes;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(KlopfwerkMenu, EveryOtherKeyRedrawsAndWaitsForTheNext) {
  // The closing 5 is the key that leaves the menu; without it the run would not get past the last
  // pass by itself.
  ProgramRun run = run_program("klopfwerk", "key 60a<Space><Enter><Esc>S5\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(menu_passes(run), (std::vector<std::string>{"54", "48", "97", "32", "13", "27", "83", "53"}));
  // No mode was entered.
  EXPECT_EQ(run.calls().find("bar3d 30 30 300 450"), std::string::npos);
}

TEST(KlopfwerkMenu, ExtendedKeyIsTwoMenuKeys) {
  ProgramRun run = run_program("klopfwerk", "key <F1><Del>5\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  // F1 arrives as 0 and 59, Del as 0 and 83, and each half uses up one pass. With the final 5 (53)
  // that makes five.
  EXPECT_EQ(menu_passes(run), (std::vector<std::string>{"0", "59", "0", "83", "53"}));
}

TEST(KlopfwerkMenu, PanelIsDrawnOnceAndKeepsTheReadout) {
  // The menu itself reads x, 4, 4, 1 and 5. The fifteen taps complete the first run of mode 4, and
  // each s stops the mode entered just before it.
  ProgramRun run = run_program("klopfwerk", "key x\nkey 4\nrepeat 15 1000 a\nkey 4s1s5\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  std::string calls = run.calls();
  EXPECT_EQ(occurrences(calls, "bar3d 350 75 600 450 25"), 1u);
  EXPECT_EQ(occurrences(calls, "outtextxy 480 90 \"BPM\""), 1u);
  // The first pass draws the panel after the bands and before it reads its key.
  std::size_t panel = calls.find("bar3d 350 75 600 450 25");
  // A text that was never drawn gives npos, the largest value, so a missing band or panel fails
  // these comparisons as well.
  EXPECT_LT(calls.find("outtextxy 320 0 "), panel);
  EXPECT_LT(panel, calls.find("read_key"));
  EXPECT_EQ(menu_passes(run).size(), 5u);
}

// Later shapes cover earlier ones, so the order of the texts is part of the look.
TEST(KlopfwerkMenu, FirstPassDrawsItsTextsInOrder) {
  ProgramRun run = run_program("klopfwerk", "key 5\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  std::vector<std::string> texts;
  for (const std::string& line : run.lines("calls.log")) {
    std::size_t at = line.find(" outtextxy ");
    // 11 is the length of " outtextxy ", which leaves the coordinates and the quoted text.
    if (at != std::string::npos) texts.push_back(line.substr(at + 11));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "135 25 \"MEN\u00dc\"",
                       "145 125 \"1.AUTOMATIK\"",
                       "145 175 \"2.VARIABEL\"",
                       "145 275 \"4.FIX\"",
                       "145 225 \"3.EXAKT\"",
                       "145 325 \"5.X\"",
                       "320 457 \"Idee, Grafik und Programm: KVR fuer \\\"R17\\\" - Sommer 1993\"",
                       "320 0 \" KVR-K L O P F W E R K  -  V1.0b      29/7/1993 \"",
                       "355 110 \"BPM\"",
                       "580 110 \"BPM\"",
                       "400 320 \"+/-\"",
                       "480 90 \"BPM\"",
                       "500 290 \"TO\"",
                   }));
}

TEST(KlopfwerkMenu, FiveFirstLeavesGraphicsAtOnce) {
  ProgramRun run = run_program("klopfwerk", "key 5\n");
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  std::vector<std::string> calls = run.lines("calls.log");
  std::size_t key = 0;
  while (key < calls.size() && calls[key].find(" read_key => 53") == std::string::npos) ++key;
  // This guards both lookups below, and it also fails when no 53 was read, since key then equals
  // the size.
  ASSERT_LT(key + 2, calls.size());
  // closegraph by the menu, closegraph once more by the program flow, then the farewell.
  EXPECT_NE(calls[key + 1].find(" closegraph"), std::string::npos) << calls[key + 1];
  EXPECT_NE(calls[key + 2].find(" closegraph"), std::string::npos) << calls[key + 2];
}

TEST(KlopfwerkBreak, EndsTheProgramWith255InMenuRunAndCountEntry) {
  // In order: a break after two taps of a run, after a digit of the count, and at the menu.
  for (const char* script : {"key 4aa<Ctrl-Break>\n", "key 2\nkey 1<Ctrl-Break>\n", "key <Ctrl-Break>\n"}) {
    ProgramRun run = run_program("klopfwerk", script);
    EXPECT_EQ(run.exit_code, 255) << script;
  }
}

}  // namespace
