// klopfwerk's screens, pixel for pixel against the pictures in tests/golden.
// After a deliberate change of the look: KLOPF_UPDATE_GOLDEN=1 ctest -R KlopfwerkScreens (in build/)
#include <string>

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/program_run.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::run_program;
using klopf_test::RunOptions;

void expect_snap_matches(const std::string& script, const std::string& golden, const RunOptions& options = {}) {
  ProgramRun run = run_program("klopfwerk", script, options);
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  klopf_test::expect_png_matches_golden(run.record_dir / "screen.png", golden);
}

TEST(KlopfwerkScreens, FirstMenu) { expect_snap_matches("wait 100\nsnap screen\nwait 100\nkey 5\n", "klopfwerk_menu"); }

TEST(KlopfwerkScreens, MenuAfterAReadout) {
  expect_snap_matches("wait 500\nkey 4\nrepeat 15 1000 a\nsnap screen\nkey 5\n", "klopfwerk_readout");
}

TEST(KlopfwerkScreens, VariabelCountBeingTyped) {
  // The refused 99 is entered; 12 is being typed and echoed one text row lower.
  expect_snap_matches("key 2\nkey 99<Enter>12\nwait 100\nsnap screen\nwait 100\nkey <Enter>s5\n",
                      "klopfwerk_variabel_entry");
}

TEST(KlopfwerkScreens, FixPromptWithFlashBox) {
  expect_snap_matches("key 4aa\nwait 100\nsnap screen\nwait 100\nkey s5\n", "klopfwerk_fix_prompt");
}

TEST(KlopfwerkScreens, EgaWithoutSwitchIsClippedAtLine200) {
  RunOptions options;
  options.environment = {{"KLOPF_ADAPTER", "ega"}};
  expect_snap_matches("wait 100\nsnap screen\nwait 100\nkey 5\n", "klopfwerk_ega_menu", options);
}

}  // namespace
