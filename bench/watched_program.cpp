/*
 * Runs a program as a child process in the bin directory and gathers its exit code, its output
 * and, when asked, its peak memory. start() forks and execs; after that only running() calls
 * waitpid, and finish() and the destructor poll it until the child is gone. It hands each stop of
 * a traced child to on_stop(), so such a child gets past a stop only while running() keeps being
 * called, on the thread that called start(). Signals go out only while pid_ is positive and ended_
 * is false, because the system may reuse a reaped pid.
 */
#include "bench/watched_program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace bench {

const char* bin_directory() { return KLOPF_BIN_DIR; }

namespace {

std::string name_of(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

// This process's environment with `changes` applied.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  // An inherited entry is dropped when a change has its name, since getenv usually finds the first
  // of two: with the change TERM=xterm, the inherited TERM goes and the new one is appended.
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string assignment(*entry);
    bool replaced = false;
    for (const std::string& change : changes) replaced = replaced || name_of(change) == name_of(assignment);
    if (!replaced) result.push_back(assignment);
  }
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

// The pointers lead into `words`, which must stay alive and unmodified until execve; the null at
// the end marks the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The "VmHWM" line of /proc/PID/status: the peak of the resident set.
long peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace

WatchedProgram::~WatchedProgram() {
  if (output_fd_ >= 0) close(output_fd_);
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGKILL);
  while (running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool WatchedProgram::start(const ProgramStart& how, std::string& why_not) {
  const std::string path = std::string(bin_directory()) + "/" + how.program;
  if (access(path.c_str(), X_OK) != 0) {
    why_not = path + " is not built";
    return false;
  }
  // All of this is built before the fork, because allocating in the child could hang on a lock
  // another thread held.
  std::vector<std::string> arguments{how.program};
  std::vector<std::string> environment = environment_with(how.environment);
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(environment);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int input = how.input_fd >= 0 ? how.input_fd : null;
  if (how.output_fd < 0 && output_fd_ < 0) {
    char name[] = "/tmp/klopf_bench_output_XXXXXX";
    output_fd_ = mkostemp(name, O_CLOEXEC);
    // Without a name the file vanishes once its last descriptor closes.
    if (output_fd_ >= 0) unlink(name);
  }
  const int output = how.output_fd >= 0 ? how.output_fd : output_fd_ >= 0 ? output_fd_ : null;
  traced_ = how.measure_memory;

  started_at_ = Clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    // Only what is safe between fork and exec.
    if (chdir(bin_directory()) != 0) _exit(126);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    // Comes after the dup2 calls, whose sources may be among the descriptors closed here.
    close_range(3, ~0U, 0);
    // Being traced makes execve stop the child with SIGTRAP, which on_stop() expects first. A
    // failure in the child shows up only as exit code 125, 126 or 127, as start() has already
    // returned true.
    if (traced_ && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (null >= 0) close(null);
  if (pid_ < 0) {
    why_not = std::string("cannot start ") + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void WatchedProgram::on_stop(int status) {
  const int signal_number = WSTOPSIG(status);
  // The exit event, number 6, arrives as status 0x6057f: shifted by 16 it gives 6, while an
  // ordinary stop gives 0.
  const int event = status >> 16;
  if (event == PTRACE_EVENT_EXIT) {
    // Stopped on its way out, its memory still mapped.
    peak_kib_ = peak_resident_kib(pid_);
    ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
    return;
  }
  if (!options_set_ && signal_number == SIGTRAP) {
    // The stop after exec: from now on only its exit stops it.
    ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    // Later SIGTRAPs are then passed on as the program's own; this first one is swallowed, as it
    // would kill the program.
    options_set_ = true;
    ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
    return;
  }
  // Any other signal goes on to the program as it was sent.
  // ptrace takes the signal number in its pointer argument.
  ptrace(PTRACE_CONT, pid_, nullptr,
         reinterpret_cast<void*>(static_cast<long>(signal_number)));  // NOLINT(performance-no-int-to-ptr)
}

bool WatchedProgram::running() {
  if (pid_ <= 0 || ended_) return false;
  for (;;) {
    int status = 0;
    const pid_t result = waitpid(pid_, &status, WNOHANG);
    if (result == 0) return true;
    if (result < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      return false;
    }
    if (WIFSTOPPED(status)) {
      on_stop(status);
      // Another change may already be waiting, so ask again until waitpid has none.
      continue;
    }
    ended_ = true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
}

int WatchedProgram::finish(Clock::duration timeout) {
  const Clock::time_point give_up = Clock::now() + timeout;
  while (running() && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (running()) {
    kill(pid_, SIGKILL);
    while (running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Also covers a program that exited by itself just before the kill: a timeout is reported as
    // -1.
    exit_code_ = -1;
  }
  return exit_code_;
}

std::string WatchedProgram::output(std::size_t at_most) const {
  if (output_fd_ < 0) return {};
  const off_t size = lseek(output_fd_, 0, SEEK_END);
  if (size <= 0) return {};
  const auto length = std::min(static_cast<std::size_t>(size), at_most);
  std::string text(length, '\0');
  // Of 5000 bytes with at_most 2000, this reads 2000 from offset 3000. pread leaves the file
  // position, shared with the child, at the end.
  const ssize_t got = pread(output_fd_, text.data(), length, size - static_cast<off_t>(length));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

std::string with_output(const std::string& why, const WatchedProgram& program) {
  const std::string output = program.output();
  return output.empty() ? why + " (it wrote nothing)" : why + "; it wrote: " + output;
}

void WatchedProgram::send_signal(int number) {
  if (pid_ > 0 && !ended_) kill(pid_, number);
}

}  // namespace bench
