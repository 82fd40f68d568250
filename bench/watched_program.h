#pragma once
// One of the built programs started from the build's bin directory, as
// `make run` starts it, for the benchmarks that measure the real programs:
// when it started, how it ended, and its peak resident memory.
//
// The peak is read from /proc as the program exits (it runs traced, stopped
// once at its exit): the kernel's own figure for a child (wait4's
// ru_maxrss) also counts the memory of the process that started it.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct ProgramStart {
  std::string program;                   // a file name in the bin directory
  std::vector<std::string> environment;  // NAME=value, added or replacing
  int input_fd = -1;                     // -1: /dev/null
  int output_fd = -1;                    // -1: kept, for output() (standard error goes there too)
  bool measure_memory = false;           // trace it to read its peak at exit
};

class WatchedProgram {
 public:
  WatchedProgram() = default;
  WatchedProgram(const WatchedProgram&) = delete;
  WatchedProgram& operator=(const WatchedProgram&) = delete;
  ~WatchedProgram();  // kills a program still running

  // False with the reason when it cannot be started.
  bool start(const ProgramStart& how, std::string& why_not);

  pid_t pid() const { return pid_; }
  Clock::time_point started_at() const { return started_at_; }

  // Lets it run on past its stops without blocking; false once it has ended.
  bool running();
  // Waits at most `timeout` for its end, then kills it. Its exit code, or
  // -1 when a signal ended it.
  int finish(Clock::duration timeout);
  void send_signal(int number);

  // In MiB, read as it exited; 0 when not measured or not known.
  double peak_mib() const { return static_cast<double>(peak_kib_) / 1024.0; }
  int exit_code() const { return exit_code_; }
  // What it wrote to standard output and error, its last `at_most` bytes
  // (unless it was given an output_fd): the reason when a run fails.
  std::string output(std::size_t at_most = 2000) const;

 private:
  void on_stop(int status);

  pid_t pid_ = -1;
  bool traced_ = false;
  bool options_set_ = false;
  bool ended_ = false;
  int exit_code_ = -1;
  long peak_kib_ = 0;
  int output_fd_ = -1;  // an unlinked file the output goes to
  Clock::time_point started_at_;
};

// `why` and, when there is any, what the program wrote.
std::string with_output(const std::string& why, const WatchedProgram& program);

// The bin directory of this build, where programs, drivers and fonts are.
const char* bin_directory();

}  // namespace bench
