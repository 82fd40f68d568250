// Both programs on the headless device with a record directory they cannot
// write or a script they cannot read: a message naming the setting and the
// reason, exit code 2, and nothing of the program run, not even a record.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/spawned_program.h"

namespace {

namespace fs = std::filesystem;

struct SettingCase {
  const char* name;
  const char* script;  // DIR stands for the test's directory
  const char* record;
  const char* message;
  bool needs_permissions;  // meaningless as root
};
void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

std::string in_dir(std::string text, const fs::path& dir) {
  for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.string());
  return text;
}

class UnusableSetting : public testing::TestWithParam<std::tuple<std::string, SettingCase>> {};

TEST_P(UnusableSetting, EndsWith2BeforeTheProgramStarts) {
  const auto& [program, c] = GetParam();
  if (c.needs_permissions && geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop it";
  const fs::path dir = klopf_test::fresh_directory("settings");
  std::ofstream(dir / "script.txt") << "key 5\n";
  std::ofstream(dir / "plain_file") << "x";
  fs::create_directory(dir / "read_only");
  fs::copy_file(dir / "script.txt", dir / "locked.txt");
  chmod((dir / "read_only").c_str(), 0555);
  chmod((dir / "locked.txt").c_str(), 0);

  klopf_test::SpawnOptions options;
  options.set = {
      {"KLOPF_DISPLAY", "headless"}, {"KLOPF_SCRIPT", in_dir(c.script, dir)}, {"KLOPF_RECORD", in_dir(c.record, dir)}};
  options.unset = {"KLOPF_ADAPTER"};
  klopf_test::SpawnedProgram run(program, options);
  const std::optional<klopf_test::Ended> ended = run.wait(30);
  chmod((dir / "read_only").c_str(), 0755);  // so the test's directory can be removed
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 2);
  EXPECT_NE(run.errors().find(in_dir(c.message, dir)), std::string::npos) << run.errors();
  EXPECT_EQ(run.output(), "");
  EXPECT_FALSE(fs::exists(dir / "record")) << "a record was begun";
  EXPECT_TRUE(fs::is_empty(dir / "read_only"));
}

// A record directory below a regular file, a missing script and a bad script
// line are shown for the probe by
// Settings/HeadlessStartUp.BadSettingEndsWithCode2AndAClearMessage.
const SettingCase setting_cases[] = {
    {"record_dir_is_a_regular_file", "DIR/script.txt", "DIR/plain_file",
     "KLOPF_RECORD=DIR/plain_file: cannot create the directory", false},
    // The process's own directory in /proc takes no files, even from root.
    {"record_dir_takes_no_files", "DIR/script.txt", "/proc/self", "KLOPF_RECORD=/proc/self: cannot write there", false},
    {"record_dir_read_only", "DIR/script.txt", "DIR/read_only",
     "KLOPF_RECORD=DIR/read_only: cannot write there: Permission denied", true},
    {"script_is_a_directory", "DIR", "DIR/record", "KLOPF_SCRIPT=DIR: cannot read it: it is a directory", false},
    {"script_not_readable", "DIR/locked.txt", "DIR/record",
     "KLOPF_SCRIPT=DIR/locked.txt: cannot read it: Permission denied", true},
    // Opens, but reading it fails (an input/output error), even for root.
    {"script_read_fails", "/proc/self/mem", "DIR/record",
     "KLOPF_SCRIPT=/proc/self/mem: cannot read it: Input/output error", false},
    // Endless input: refused after the 16 MB a script may hold.
    {"script_is_endless", "/dev/zero", "DIR/record", "KLOPF_SCRIPT=/dev/zero: it is larger than 16 MB", false},
};

INSTANTIATE_TEST_SUITE_P(Programs, UnusableSetting,
                         testing::Combine(testing::Values(std::string("klopfwerk"), std::string("klopfintro")),
                                          testing::ValuesIn(setting_cases)),
                         [](const auto& tested) {
                           return std::get<0>(tested.param) + "_" + std::get<1>(tested.param).name;
                         });

}  // namespace
