// klopfwerk's screens, pixel for pixel against the pictures in tests/golden.
// After a deliberate change of the look: KLOPF_UPDATE_GOLDEN=1 ctest -R KlopfwerkScreens (in build/)
#include <string>

#include <gtest/gtest.h>

#include "machine/framebuffer.h"
#include "recording/png_image.h"
#include "support/golden.h"
#include "support/program_run.h"

namespace {

using klopf_test::ProgramRun;
using klopf_test::run_program;
using klopf_test::RunOptions;

void expect_snap_matches(const std::string& script, const std::string& golden, const RunOptions& options = {}) {
  ProgramRun run = run_program("klopfwerk", script, options);
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  klopf_test::expect_png_matches_golden(run.record_dir / "shown.png", golden);
}

TEST(KlopfwerkScreens, FirstMenu) { expect_snap_matches("wait 100\nsnap shown\nwait 100\nkey 5\n", "klopfwerk_menu"); }

TEST(KlopfwerkScreens, MenuAfterAReadout) {
  expect_snap_matches("wait 500\nkey 4\nrepeat 15 1000 a\nsnap shown\nkey 5\n", "klopfwerk_readout");
}

TEST(KlopfwerkScreens, VariabelCountBeingTyped) {
  // The refused 99 is entered; 12 is being typed and echoed one text row lower.
  expect_snap_matches("key 2\nkey 99<Enter>12\nwait 100\nsnap shown\nwait 100\nkey <Enter>s5\n",
                      "klopfwerk_variabel_entry");
}

TEST(KlopfwerkScreens, FixPromptWithFlashBox) {
  expect_snap_matches("key 4aa\nwait 100\nsnap shown\nwait 100\nkey s5\n", "klopfwerk_fix_prompt");
}

TEST(KlopfwerkScreens, EgaWithoutSwitchIsClippedAtLine200) {
  RunOptions options;
  options.environment = {{"KLOPF_ADAPTER", "ega"}};
  expect_snap_matches("wait 100\nsnap shown\nwait 100\nkey 5\n", "klopfwerk_ega_menu", options);
}

// A Hercules card shows the menu on its monochrome display: every pixel dark
// or lit in the phosphor's colour, never the cyan background of the colour
// cards.
TEST(KlopfwerkScreens, HerculesShowsTheMenuInItsPhosphor) {
  RunOptions options;
  options.environment = {{"KLOPF_ADAPTER", "herc"}};
  ProgramRun run = run_program("klopfwerk", "wait 100\nsnap shown\nwait 100\nkey 5\n", options);
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  platform::RgbImage image;
  ASSERT_TRUE(platform::read_png(run.record_dir / "shown.png", image));
  EXPECT_EQ(image.width, 720);
  EXPECT_EQ(image.height, 348);
  const platform::Rgb off = platform::phosphor_palette[0], lit = platform::phosphor_palette[15];
  const auto same = [](platform::Rgb a, platform::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  int dark = 0, bright = 0;
  for (platform::Rgb p : image.pixels) dark += same(p, off), bright += same(p, lit);
  EXPECT_EQ(dark + bright, static_cast<int>(image.pixels.size())) << "only the two intensities";
  EXPECT_GT(dark, 0);
  EXPECT_GT(bright, 0);
}

}  // namespace
