// Ctrl+Break typed in the real window, during a tap run and during the
// intro's animation: the program ends with exit code 255, its window closes,
// and its last text screen, as its break handling left it, stays in the
// terminal, just as the headless device records for the same keys.
#include <string>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/window_session.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::recorded_picture;
using klopf_test::WindowSession;
using klopf_test::WindowWait;

class BreakInTheWindow : public klopf_test::WindowSessionTest {
 protected:
  // Types Ctrl+Break and expects the end of a break.
  static void expect_break_ends(WindowSession& session, const ProgramRun& headless) {
    ASSERT_TRUE(session.type({"ctrl+Pause"})) << session.x().last_error();
    klopf_test::expect_program_ends(session, "Ctrl+Break", 255, klopf_test::final_print(headless));
  }
};

TEST_F(BreakInTheWindow, DuringATapRunEndsKlopfwerkWithTheBreakOnItsTextScreen) {
  const ProgramRun headless =
      klopf_test::run_program("klopfwerk", "wait 500\nkey 4\nwait 500\nkey a\nsnap tap\nwait 500\nkey <Ctrl-Break>\n");
  ASSERT_EQ(headless.exit_code, 255) << headless.standard_error;
  // The break's "^C" goes to the text screen, under the graphics.
  ASSERT_EQ(klopf_test::final_print(headless), "^C\n\n");

  WindowSession session("klopfwerk", {{"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_EQ(session.problem(), "");
  ASSERT_TRUE(session.type({"4", "a"})) << session.x().last_error();
  const WindowWait shown = session.wait_until_shows(recorded_picture(headless.record_dir, "tap"));
  ASSERT_TRUE(shown.shown) << "the first tap of Fix: " << shown.report;
  expect_break_ends(session, headless);
}

TEST_F(BreakInTheWindow, DuringTheAnimationEndsKlopfintroOnItsTextScreen) {
  // The credit line is written first and stands until the burst at the end.
  const ProgramRun headless = klopf_test::run_program("klopfintro", "wait 1000\nsnap credit\nkey <Ctrl-Break>\n");
  ASSERT_EQ(headless.exit_code, 255) << headless.standard_error;
  const platform::RgbImage credit = recorded_picture(headless.record_dir, "credit");

  WindowSession session("klopfintro", {{"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_EQ(session.problem(), "");
  const WindowWait shown = session.wait_until_shows(credit, {.only = klopf_test::SourceRect{0, 0, 640, 60}});
  ASSERT_TRUE(shown.shown) << "the credit line: " << shown.report;
  // The exit handler has left graphics for the text screen as the intro
  // found it, blank, before the program ended.
  expect_break_ends(session, headless);
}

}  // namespace
