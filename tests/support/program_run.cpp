/*
 * Runs a program to its end on a script and hands back its exit code, its two output streams and
 * the directory of its recording. Each run works in a fresh directory below one directory per test
 * process, where the copies of the data files go too. A test environment registered at start-up
 * removes that whole tree after the last test, or keeps it when something failed.
 */
#include "support/program_run.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "machine/text_screen.h"
#include "support/files.h"
#include "support/spawned_program.h"

namespace klopf_test {

namespace {

// The test process's own part of the temporary directory.
std::filesystem::path process_directory() {
  return std::filesystem::temp_directory_path() / ("klopf-" + std::to_string(getpid()));
}

// After the last test: a passing run leaves nothing behind; a failing one
// keeps its files for a look, and says where they are.
class TemporaryFiles final : public testing::Environment {
 public:
  void TearDown() override {
    // With an error code the calls below report trouble here instead of throwing out of the
    // tear-down.
    std::error_code error;
    if (!std::filesystem::exists(process_directory(), error)) return;
    if (testing::UnitTest::GetInstance()->Passed()) {
      std::filesystem::remove_all(process_directory(), error);
    } else {
      std::printf("The failed tests' files are kept in %s\n", process_directory().c_str());
    }
  }
};
// Registered while globals are initialized, ahead of the tests. GoogleTest takes ownership of the
// object, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const temporary_files = testing::AddGlobalTestEnvironment(new TemporaryFiles);

}  // namespace

std::filesystem::path bin_dir() { return KLOPF_BIN_DIR; }

std::filesystem::path fresh_directory(const std::string& name) {
  // Shared by all tests of the process, so two requests for the same name never meet: "run" may
  // become run-0 and later run-3.
  static std::atomic<int> counter{0};
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test_name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside";
  for (char& c : test_name) {
    // Parameterized tests have slashes in their names, which would add directory levels:
    // "All/Suite.Name/0" becomes "All_Suite.Name_0".
    if (c == '/') c = '_';
  }
  std::filesystem::path dir = process_directory() / test_name / (name + "-" + std::to_string(counter++));
  // A process id can come round again, so an earlier process may have left files under this very
  // path.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ProgramRun::file(const std::string& name) const { return read_file(record_dir / name); }

std::vector<std::string> ProgramRun::lines(const std::string& name) const {
  std::vector<std::string> result;
  std::istringstream in(file(name));
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

ProgramRun run_program(const std::string& program, const std::string& script, const RunOptions& options) {
  ProgramRun run;
  const std::filesystem::path work = fresh_directory("run");
  run.record_dir = work / "record";
  const std::filesystem::path script_file = work / "script.txt";
  write_file(script_file, script);

  SpawnOptions spawn;
  spawn.arguments = options.arguments;
  spawn.set = {
      {"KLOPF_DISPLAY", "headless"}, {"KLOPF_SCRIPT", script_file.string()}, {"KLOPF_RECORD", run.record_dir.string()}};
  spawn.set.insert(spawn.set.end(), options.environment.begin(), options.environment.end());
  spawn.working_dir = options.working_dir;
  spawn.output_dir = work;
  SpawnedProgram child(program, spawn);
  if (!child.started()) return run;
  if (const std::optional<Ended> ended = child.wait(options.timeout_seconds)) {
    // A program ended by a signal keeps exit_code at -1, although Ended carries 128 plus the
    // signal.
    if (ended->signal == 0) run.exit_code = ended->exit_code;
  } else {
    // Killed and reaped before its output is read below, so a timed-out run still returns what the
    // program wrote until then.
    child.kill_now();
    ADD_FAILURE() << program << " did not end within " << options.timeout_seconds << " s";
  }
  run.standard_output = child.output();
  run.standard_error = child.errors();
  return run;
}

std::filesystem::path copy_of_data_files() {
  std::filesystem::path dir = fresh_directory("data");
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(bin_dir())) {
    // The extension includes the dot and is compared with its case; subdirectories are not
    // searched.
    const std::string extension = entry.path().extension().string();
    if (extension == ".GFX" || extension == ".CHR") {
      std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
    }
  }
  return dir;
}

std::vector<std::string> screen_rows(std::vector<std::string> first_rows) {
  // Pads with empty rows, and would cut a longer list: two given rows are followed by 23 empty
  // ones.
  first_rows.resize(platform::text_rows);
  return first_rows;
}

}  // namespace klopf_test
