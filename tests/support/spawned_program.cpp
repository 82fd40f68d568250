#include "support/spawned_program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program_run.h"

extern char** environ;

namespace klopf_test {
namespace {

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> environment_for(const SpawnOptions& options) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    const std::string name = name_of(*e);
    bool dropped = false;
    for (const std::string& unset : options.unset) dropped |= unset == name;
    for (const auto& [set, value] : options.set) dropped |= set == name;
    if (!dropped) result.push_back(*e);
  }
  for (const auto& [name, value] : options.set) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

// The signals a process catches, from /proc: a mask with bit n-1 for signal n.
unsigned long long caught_mask(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

// What the child does between fork and exec. The test process may have
// other threads (holding the allocator's lock, say), so the child makes
// system calls only, on what the parent made ready.
struct ChildSetUp {
  int terminal_fd = -1;
  const char* stream_files[3] = {};  // for 0, 1 and 2 without a terminal
  int output_fd = -1;
  bool closed[3] = {};
  const int* kept_fds = nullptr;
  std::size_t kept_count = 0;
  const char* working_dir = nullptr;
  pid_t parent = 0;
  int report_fd = -1;  // takes errno when a step fails
};

[[noreturn]] void give_up(int report_fd) {
  const int error = errno;
  (void)!write(report_fd, &error, sizeof error);
  _exit(127);
}

[[noreturn]] void become(const ChildSetUp& set_up, char* const argv[], char* const envp[]) {
  // Killed with the test process (the thread that forked it, strictly: the
  // tests start programs from their main thread). It survives exec.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(set_up.report_fd);
  // The test may have ended before that was in place.
  if (getppid() != set_up.parent) _exit(127);
  // A session of its own: the test's terminal and its signals stay apart.
  if (setsid() < 0) give_up(set_up.report_fd);
  // Its terminal is its controlling terminal, as in a shell: it is told of
  // resizes, and can be stopped and continued.
  if (set_up.terminal_fd >= 0 && ioctl(set_up.terminal_fd, TIOCSCTTY, 0) != 0) give_up(set_up.report_fd);
  for (int fd = 0; fd < 3; ++fd) {
    if (set_up.closed[fd]) {
      close(fd);
      continue;
    }
    if (fd == 1 && set_up.output_fd >= 0) {
      if (dup2(set_up.output_fd, fd) < 0) give_up(set_up.report_fd);
      continue;
    }
    if (set_up.terminal_fd >= 0) {
      if (dup2(set_up.terminal_fd, fd) < 0) give_up(set_up.report_fd);
      continue;
    }
    const int flags = fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    const int opened = open(set_up.stream_files[fd], flags, 0644);
    if (opened < 0) give_up(set_up.report_fd);
    if (opened != fd) {
      if (dup2(opened, fd) < 0) give_up(set_up.report_fd);
      close(opened);
    }
  }
  for (std::size_t i = 0; i < set_up.kept_count; ++i) {
    if (fcntl(set_up.kept_fds[i], F_SETFD, 0) != 0) give_up(set_up.report_fd);
  }
  if (chdir(set_up.working_dir) != 0) give_up(set_up.report_fd);
  execve(argv[0], argv, envp);
  give_up(set_up.report_fd);
}

}  // namespace

std::filesystem::path on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
  }
  return {};
}

SpawnedProgram::SpawnedProgram(const std::string& program, const SpawnOptions& options) {
  const std::filesystem::path executable =
      program.find('/') == std::string::npos ? bin_dir() / program : std::filesystem::path(program);
  std::vector<std::string> argv_text{executable.string()};
  argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env_text = environment_for(options);
  std::vector<char*> argv = pointers(argv_text), envp = pointers(env_text);

  ChildSetUp set_up;
  const std::filesystem::path cwd = options.working_dir.empty() ? bin_dir() : options.working_dir;
  set_up.working_dir = cwd.c_str();
  const std::string input = options.input_file.empty() ? "/dev/null" : options.input_file.string();
  if (options.terminal_fd >= 0) {
    set_up.terminal_fd = options.terminal_fd;
  } else {
    const std::filesystem::path dir = options.output_dir.empty() ? fresh_directory("spawned") : options.output_dir;
    output_file_ = dir / "stdout.txt";
    error_file_ = dir / "stderr.txt";
    set_up.stream_files[0] = input.c_str();
    set_up.stream_files[1] = output_file_.c_str();
    set_up.stream_files[2] = error_file_.c_str();
  }
  set_up.output_fd = options.output_fd;
  set_up.kept_fds = options.kept_fds.data();
  set_up.kept_count = options.kept_fds.size();
  for (int fd : options.closed_streams) {
    if (fd >= 0 && fd < 3) set_up.closed[fd] = true;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot start " << executable << ": " << std::strerror(errno);
    return;
  }
  set_up.parent = getpid();
  set_up.report_fd = report[1];
  pid_ = fork();
  if (pid_ == 0) become(set_up, argv.data(), envp.data());
  const int fork_error = errno;
  close(report[1]);
  // The pipe closes unread when exec succeeds; else it brings the error.
  int child_error = pid_ < 0 ? fork_error : 0;
  if (pid_ > 0) {
    ssize_t got = 0;
    do got = read(report[0], &child_error, sizeof child_error);
    while (got < 0 && errno == EINTR);
    if (got != sizeof child_error) child_error = 0;
  }
  close(report[0]);
  if (child_error != 0) {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    ADD_FAILURE() << "cannot start " << executable << ": " << std::strerror(child_error);
    pid_ = -1;
  }
}

SpawnedProgram::~SpawnedProgram() { kill_now(); }

void SpawnedProgram::kill_now() {
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  ended_ = true;
}

std::optional<Ended> SpawnedProgram::wait(int seconds) {
  if (pid_ <= 0 || ended_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      ended_ = true;
      Ended ended;
      ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      ended.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + ended.signal;
      ended.max_rss_kb = usage.ru_maxrss;
      return ended;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void SpawnedProgram::signal(int number) const {
  if (pid_ > 0 && !ended_) kill(pid_, number);
}

bool SpawnedProgram::catches(int number, int seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (caught_mask(pid_) & (1ull << (number - 1))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string SpawnedProgram::output() const { return read_file(output_file_); }
std::string SpawnedProgram::errors() const { return read_file(error_file_); }

}  // namespace klopf_test
