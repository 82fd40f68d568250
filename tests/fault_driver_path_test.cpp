// What can be typed at the intro's prompt for the driver directory: a line
// far longer than a typed line holds, control and extended keys mixed into
// the path, and a directory that cannot be read. The intro is started where
// there is no driver file, so the prompt comes at once.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using klopf_test::ProgramRun;
using klopf_test::RunOptions;

const std::string not_found = "Graphics error: Device driver file not found (EGAVGA.GFX)";
const std::string prompt = "Enter full path to GFX driver or type <Ctrl-Break> to quit:";

// A directory holding the driver and the two fonts of the animation.
fs::path data_directory() {
  fs::path dir = klopf_test::fresh_directory("typed");
  for (const char* file : {"EGAVGA.GFX", "TRIPLEX.CHR", "SANSSERF.CHR"}) {
    fs::copy_file(klopf_test::bin_dir() / file, dir / file);
  }
  return dir;
}

ProgramRun intro_typing(const std::string& keys) {
  RunOptions options;
  options.working_dir = klopf_test::fresh_directory("cwd");
  return klopf_test::run_program("klopfintro", "key " + keys + "\nkey x\n", options);
}

// The paths the start-up tried, in order, as the calls record them.
std::vector<std::string> paths_tried(const ProgramRun& run) {
  std::vector<std::string> paths;
  for (const std::string& call : run.lines("calls.log")) {
    const std::size_t at = call.find(" initgraph 0 0 \"");
    if (at == std::string::npos) continue;
    const std::size_t start = at + 16;
    paths.push_back(call.substr(start, call.rfind('"') - start));
  }
  return paths;
}

TEST(TypedDriverPath, ALineOf300CharactersIsCutTo126AndUsedAsTyped) {
  // The directory, made up to exactly 126 characters with "/." steps, then
  // 174 characters more that the line cannot hold.
  std::string directory = data_directory().string();
  ASSERT_LT(directory.size(), 120u);
  if ((126 - directory.size()) % 2) directory += '/';
  while (directory.size() < 126) directory += "/.";
  const std::string typed = directory + std::string(300 - 126, 'x');
  const ProgramRun run = intro_typing(typed + "<Enter>");
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(paths_tried(run), (std::vector<std::string>{"", directory}));
}

TEST(TypedDriverPath, ControlAndExtendedKeysAreNotPartOfIt) {
  const std::string directory = data_directory().string();
  const std::string half = directory.substr(0, directory.size() / 2), rest = directory.substr(directory.size() / 2);
  // Keys the line ignores (Tab, Ctrl-B, Ctrl-G, Ctrl-Z, F1, Up), one that
  // clears it (Esc) and one that takes the last character back (Ctrl-S).
  const std::string keys = "junk<Esc><Tab>" + half + "<Ctrl-B><F1><Ctrl-G><Up>" + rest + "x<Ctrl-S><Ctrl-Z><Enter>";
  const ProgramRun run = intro_typing(keys);
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(paths_tried(run), (std::vector<std::string>{"", directory}));
  EXPECT_NE(run.calls().find("read_line => \"" + directory + "\""), std::string::npos);
}

TEST(TypedDriverPath, AnUnreadableDirectoryIsNotFoundAndThePromptComesAgain) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop reading";
  const fs::path locked = data_directory(), open = data_directory();
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const ProgramRun run = intro_typing(locked.string() + "<Enter>" + open.string() + "<Enter>");
  chmod(locked.c_str(), 0700);  // so the test's directory can be removed
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(paths_tried(run), (std::vector<std::string>{"", locked.string(), open.string()}));
}

// The typed line is code page 437 text; the directory's name on disk is UTF-8.
TEST(TypedDriverPath, ADirectoryWithAnUmlautIsFound) {
  const fs::path dir = data_directory() / "d\xC3\xA4t";
  fs::create_directory(dir);
  for (const char* file : {"EGAVGA.GFX", "TRIPLEX.CHR", "SANSSERF.CHR"}) {
    fs::copy_file(klopf_test::bin_dir() / file, dir / file);
  }
  const ProgramRun run = intro_typing(dir.parent_path().string() + "/d\xC3\xA4t<Enter>");
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  const std::vector<std::string> paths = paths_tried(run);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1], dir.string());
}

}  // namespace
