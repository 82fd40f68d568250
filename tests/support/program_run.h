#pragma once
// Runs one of the programs on the headless device with a script and reads
// back what it recorded.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace klopf_test {

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not end by itself
  std::string standard_output;
  std::string standard_error;
  std::filesystem::path record_dir;

  std::string file(const std::string& name) const;  // empty when missing
  std::string calls() const { return file("calls.log"); }
  std::string tones() const { return file("tones.log"); }
  std::string screen() const { return file("screen.txt"); }
  std::string final_json() const { return file("final.json"); }
  std::vector<std::string> lines(const std::string& name) const;
};

struct RunOptions {
  std::vector<std::string> arguments;
  // Extra environment, on top of KLOPF_DISPLAY=headless, KLOPF_SCRIPT and KLOPF_RECORD.
  std::vector<std::pair<std::string, std::string>> environment;
  // Where the program starts; the build's bin directory (with the data files) by default.
  std::filesystem::path working_dir;
  int timeout_seconds = 60;
};

// `program` is a name in the build's bin directory ("klopfwerk") or a path.
ProgramRun run_program(const std::string& program, const std::string& script, const RunOptions& options = {});

// A fresh empty directory under the test's temporary directory.
std::filesystem::path fresh_directory(const std::string& name);
// A fresh working directory with a copy of every driver and font file of the build.
std::filesystem::path copy_of_data_files();

// The 25 rows of a recorded screen.txt that shows `first_rows` and nothing below.
std::vector<std::string> screen_rows(std::vector<std::string> first_rows);

std::filesystem::path bin_dir();

}  // namespace klopf_test
