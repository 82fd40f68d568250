// Missing hardware around the programs: no window system at all (the
// terminal device takes over, its standard input giving the keys) and no
// sound device (the speaker stays silent and the program runs on).
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/spawned_program.h"
#include "support/virtual_display.h"

namespace {

using klopf_test::SpawnedProgram;
using klopf_test::SpawnOptions;

// Nothing says which display to use, and there is no window system to ask.
SpawnOptions without_any_display(const std::string& input) {
  SpawnOptions options;
  // Without XDG_RUNTIME_DIR no Wayland compositor can be found either.
  options.unset = {"KLOPF_DISPLAY",   "DISPLAY",       "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                   "SDL_VIDEODRIVER", "KLOPF_ADAPTER", "KLOPF_SCRIPT",    "KLOPF_RECORD"};
  options.input_file = klopf_test::fresh_directory("input") / "keys.txt";
  std::ofstream(options.input_file, std::ios::binary) << input;
  return options;
}

struct FallbackCase {
  const char* name;
  const char* program;
  const char* argument;  // for the probe
  const char* input;     // standard input, a file
  int exit_code;
  const char* printed;  // the start of the final print
};
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class NoDisplay : public testing::TestWithParam<FallbackCase> {};

TEST_P(NoDisplay, TheTerminalDeviceTakesOverWithTheInputAsKeys) {
  const FallbackCase& c = GetParam();
  SpawnOptions options = without_any_display(c.input);
  if (*c.argument) options.arguments = {c.argument};
  SpawnedProgram program(c.program, options);
  const std::optional<klopf_test::Ended> ended = program.wait(30);
  ASSERT_TRUE(ended) << c.program << " did not end; the window device may have opened without a window system";
  EXPECT_EQ(ended->exit_code, c.exit_code) << program.errors();
  EXPECT_EQ(program.output().substr(0, std::string(c.printed).size()), c.printed) << program.output();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NoDisplay,
    testing::Values(
        // Every byte a key (a line end is Enter), then the end of the input is a break.
        FallbackCase{"probe_reads_the_input", "klopf_probe", "read_key", "ab\n", 255, "97\n98\n13\n^C\n"},
        // The terminal has no graphics: the start-up error, then the key it waits for.
        FallbackCase{"klopfwerk_reports_and_takes_a_key", "klopfwerk", "", "x", 1,
                     "Graphics error: Graphics hardware not detected\n"},
        FallbackCase{"klopfwerk_without_input_ends_by_break", "klopfwerk", "", "", 255,
                     "Graphics error: Graphics hardware not detected\n^C\n"},
        FallbackCase{"klopfintro_reports_without_a_prompt", "klopfintro", "", "", 1,
                     "Graphics error: Graphics hardware not detected\n"}),
    [](const testing::TestParamInfo<FallbackCase>& tested) { return std::string(tested.param.name); });

TEST(NoAudioDevice, TheSpeakerIsSilentAndTheProgramRunsOn) {
  if (!klopf_test::VirtualDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
  klopf_test::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  SpawnOptions options;
  options.arguments = {"tones"};  // tones and pauses, then the end
  options.set = {{"KLOPF_DISPLAY", "window"}, {"DISPLAY", display.name()}, {"SDL_AUDIODRIVER", "no_such_driver"}};
  options.unset = {"KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_ADAPTER"};
  SpawnedProgram program("klopf_probe", options);
  const std::optional<klopf_test::Ended> ended = program.wait(30);
  ASSERT_TRUE(ended) << "the probe did not end";
  EXPECT_EQ(ended->exit_code, 0) << program.errors();
  // Silent means silent: not a word about the missing sound either.
  EXPECT_EQ(program.errors(), "");
}

}  // namespace
