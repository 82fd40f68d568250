// In the sanitizer build, a program's leaks are reported however it ends:
// every end goes through _exit, which skips the leak check made at exit, so
// the platform makes it itself. A program that forgets a block on purpose
// is run to each kind of end and must fail with the leak named.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"

#if defined(__SANITIZE_ADDRESS__)
#define KLOPF_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KLOPF_TEST_LEAK_CHECK 1
#endif
#endif

namespace {

#ifdef KLOPF_TEST_LEAK_CHECK
constexpr bool leak_check_built_in = true;
#else
constexpr bool leak_check_built_in = false;
#endif

// LeakSanitizer's exit code for a run with leaks.
constexpr int leak_exit_code = 23;

class PlantedLeak : public testing::TestWithParam<const char*> {};

TEST_P(PlantedLeak, IsReportedAtTheEnd) {
  if (!leak_check_built_in) GTEST_SKIP() << "a build without the sanitizers";
  const std::string ending = GetParam();
  const std::filesystem::path dir = klopf_test::fresh_directory("leak");
  klopf_test::write_file(dir / "script.txt", "wait 10\nkey <Ctrl-Break>\n");
  klopf_test::SpawnOptions options;
  options.arguments = {ending};
  options.set = {{"KLOPF_DISPLAY", "headless"},
                 {"KLOPF_SCRIPT", (dir / "script.txt").string()},
                 {"ASAN_OPTIONS", "detect_leaks=1:exitcode=" + std::to_string(leak_exit_code)}};
  options.unset = {"KLOPF_RECORD", "KLOPF_ADAPTER"};
  klopf_test::SpawnedProgram run("klopf_leak_probe", options);
  const std::optional<klopf_test::Ended> ended = run.wait(60);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, leak_exit_code) << run.errors();
  EXPECT_NE(run.errors().find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << run.errors();
  EXPECT_NE(run.errors().find("4242 byte(s) in 1 object(s)"), std::string::npos) << run.errors();
}

INSTANTIATE_TEST_SUITE_P(Ends, PlantedLeak, testing::Values("return", "exit", "break"),
                         [](const testing::TestParamInfo<const char*>& tested) { return std::string(tested.param); });

}  // namespace
