// A break at every place where the programs wait: for a key (the start-up
// error, the count entry, a tap, the menu after a run) and in a pause (the
// farewell, every phase of the intro's animation). The break comes at its
// time, ending a pause it falls into there and dropping keys struck before
// it. The program ends with 255 in the call it was waiting in, with "^C" written at the text cursor
// (over the picture while in graphics mode), and the intro's exit handler
// leaves graphics mode last, so its text screen is the blank one it had.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::RunOptions;

struct BreakCase {
  const char* name;
  const char* program;
  std::vector<std::pair<std::string, std::string>> environment;
  const char* script;
  int noticed_at_ms;
  const char* waiting_in;  // the call the program was in
  const char* mode;        // at the end
  std::vector<std::string> rows;
};
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

std::string call_name(const std::string& call) {
  const std::size_t start = call.find(' ') + 1;
  return call.substr(start, call.find(' ', start) - start);
}

class BreakWhileWaiting : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakWhileWaiting, EndsWith255WhereItWaited) {
  const BreakCase& c = GetParam();
  RunOptions options;
  options.environment = c.environment;
  const ProgramRun run = klopf_test::run_program(c.program, c.script, options);
  EXPECT_EQ(run.exit_code, 255) << run.standard_error;
  const std::string final_state = run.final_json();
  EXPECT_NE(final_state.find("\"mode\": \"" + std::string(c.mode) + "\""), std::string::npos) << final_state;
  EXPECT_NE(final_state.find("\"virtual_ms\": " + std::to_string(c.noticed_at_ms) + ","), std::string::npos)
      << final_state;
  std::vector<std::string> rows = run.lines("screen.txt");
  rows.resize(c.rows.size());
  EXPECT_EQ(rows, c.rows);

  std::vector<std::string> calls = run.lines("calls.log");
  if (std::string(c.program) == "klopfintro") {
    // The exit handler hands on and leaves graphics mode, after the wait.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.back(), std::to_string(c.noticed_at_ms) + " closegraph");
    EXPECT_EQ(calls[calls.size() - 2], std::to_string(c.noticed_at_ms) + " set_exit_handler none");
    calls.resize(calls.size() - 2);
  }
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(call_name(calls.back()), c.waiting_in) << calls.back();
}

const char* const no_hardware = "Graphics error: Graphics hardware not detected";

// Also shown elsewhere: a break in the menu, a tap run and the count entry
// (KlopfwerkBreak.EndsTheProgramWith255InMenuRunAndCountEntry), at the
// intro's prompt (KlopfintroStartUp.BreakAtThePromptEndsWith255AfterTheExitHandler)
// and in its scroll text (KlopfintroLaufschrift.BreakWhileScrollingEndsWith255InTextMode).
const std::vector<std::pair<std::string, std::string>> plain = {};

INSTANTIATE_TEST_SUITE_P(
    Places, BreakWhileWaiting,
    testing::Values(
        // name, program, environment, script;
        //   noticed at (ms), waiting in, mode at the end, first rows of the text screen
        BreakCase{"klopfwerk_waiting_for_the_key_after_a_start_up_error",
                  "klopfwerk",
                  {{"KLOPF_ADAPTER", "none"}},
                  "wait 1000\nkey <Ctrl-Break>\n",
                  1000,
                  "key_pressed",
                  "text",
                  {no_hardware, "^C"}},
        BreakCase{"klopfwerk_count_entry_typing",
                  "klopfwerk",
                  plain,
                  "key 2\nkey 1\nwait 100\nkey <Ctrl-Break>\n",
                  100,
                  "read_integer",
                  "graphics",
                  {"1^C"}},
        // 2 is refused, 30 taken, one tap made.
        BreakCase{"klopfwerk_variabel_tap_after_a_refused_count",
                  "klopfwerk",
                  plain,
                  "key 2\nkey 2 30<Enter>a\nwait 100\nkey <Ctrl-Break>\n",
                  100,
                  "read_key",
                  "graphics",
                  {"2 30", "^C"}},
        BreakCase{"klopfwerk_automatik_between_readouts",
                  "klopfwerk",
                  plain,
                  "key 1\nrepeat 7 100 a\nwait 10\nkey <Ctrl-Break>\n",
                  710,
                  "read_key",
                  "graphics",
                  {"^C"}},
        BreakCase{"klopfwerk_menu_after_a_readout",
                  "klopfwerk",
                  plain,
                  "key 4\nrepeat 15 100 a\nwait 500\nkey <Ctrl-Break>\n",
                  2000,
                  "key_pressed",
                  "graphics",
                  {"^C"}},
        // The pause ends at the break; the farewell line is never written.
        BreakCase{"klopfwerk_farewell_pause",
                  "klopfwerk",
                  plain,
                  "key 5\nwait 1000\nkey <Ctrl-Break>\n",
                  1000,
                  "pause_ms",
                  "text",
                  {"KVR>^C", ""}},
        // The animation's phases: outlines growing, the wipe, the name's pause,
        // the falling tone, the pause after the burst of circles.
        BreakCase{"klopfintro_growing_outlines",
                  "klopfintro",
                  plain,
                  "wait 1\nkey <Ctrl-Break>\n",
                  1,
                  "pause_ms",
                  "text",
                  {""}},
        BreakCase{
            "klopfintro_wipe", "klopfintro", plain, "wait 2500\nkey <Ctrl-Break>\n", 2500, "pause_ms", "text", {""}},
        BreakCase{
            "klopfintro_name", "klopfintro", plain, "wait 3000\nkey <Ctrl-Break>\n", 3000, "pause_ms", "text", {""}},
        BreakCase{"klopfintro_falling_tone",
                  "klopfintro",
                  plain,
                  "wait 8010\nkey <Ctrl-Break>\n",
                  8010,
                  "pause_ms",
                  "text",
                  {""}},
        BreakCase{"klopfintro_after_the_burst",
                  "klopfintro",
                  plain,
                  "wait 15450\nkey <Ctrl-Break>\n",
                  15450,
                  "pause_ms",
                  "text",
                  {""}},
        // Keys struck before the break do not hold it back: it drops them.
        BreakCase{"klopfintro_keys_then_a_break_in_the_animation",
                  "klopfintro",
                  plain,
                  "wait 1000\nkey xy<Ctrl-Break>\n",
                  1000,
                  "pause_ms",
                  "text",
                  {""}},
        BreakCase{"klopfwerk_keys_then_a_break_in_the_farewell",
                  "klopfwerk",
                  plain,
                  "key 5\nwait 2000\nkey ab<Ctrl-Break>\n",
                  2000,
                  "pause_ms",
                  "text",
                  {"KVR>^C", ""}}),
    [](const testing::TestParamInfo<BreakCase>& tested) { return std::string(tested.param.name); });

}  // namespace
