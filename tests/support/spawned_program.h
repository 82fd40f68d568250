#pragma once
// A program started by a test on any device, with the environment, standard
// streams and working directory the test chooses; ended (by its own pid)
// when the test is done with it, and killed by the kernel when the test
// process ends first (killed by a test runner's timeout, say), so that no
// program or X server is left running.
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace klopf_test {

struct SpawnOptions {
  std::vector<std::string> arguments;  // after the program itself
  // Set on top of the test's own environment (replacing the same names).
  std::vector<std::pair<std::string, std::string>> set;
  // Removed from it.
  std::vector<std::string> unset;
  // Where the program starts; the build's bin directory by default.
  std::filesystem::path working_dir;
  // Standard input from this file (/dev/null when empty and no terminal).
  std::filesystem::path input_file;
  // A terminal (the slave side of a pseudo-terminal) for all three standard
  // streams; -1 for none.
  int terminal_fd = -1;
  // Where standard output and error go without a terminal (stdout.txt and
  // stderr.txt, written anew); a fresh directory when empty.
  std::filesystem::path output_dir;
  // Standard output on this descriptor instead (a pipe, say); -1 for none.
  int output_fd = -1;
  // Standard streams (0, 1, 2) left closed when the program starts.
  std::vector<int> closed_streams;
  // Descriptors of the test that the program inherits as they are (a
  // virtual clock's channel), close-on-exec or not.
  std::vector<int> kept_fds;
};

struct Ended {
  int exit_code = -1;   // 128 + the signal when a signal ended it
  int signal = 0;       // the signal that ended it; 0 when it exited
  long max_rss_kb = 0;  // its peak resident memory
};

// Where `program` is found on PATH; empty when it is not.
std::filesystem::path on_path(const std::string& program);

class SpawnedProgram {
 public:
  // `program` is a name in the build's bin directory or a path. Without a
  // terminal, standard output and error go to files read by output()/errors().
  SpawnedProgram(const std::string& program, const SpawnOptions& options);
  ~SpawnedProgram();
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Nothing when it has not ended within `seconds`.
  std::optional<Ended> wait(int seconds);
  void signal(int number) const;
  // Kills it at once (when it still runs) and waits for its end.
  void kill_now();
  // True once the program catches `number` (its handler is installed), as
  // the kernel reports it; false when that has not happened within `seconds`.
  bool catches(int number, int seconds) const;

  std::string output() const;
  std::string errors() const;

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  std::filesystem::path output_file_, error_file_;
};

}  // namespace klopf_test
