#include "tests/support/spawned_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/program_run.h"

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

}  // namespace

SpawnedProgram::SpawnedProgram(const std::string& program, const SpawnOptions& options) {
  const std::filesystem::path executable =
      program.find('/') == std::string::npos ? bin_dir() / program : std::filesystem::path(program);
  std::vector<std::string> argv_text{executable.string()};
  argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env_text = environment_for(options);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.terminal_fd >= 0) {
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_adddup2(&actions, options.terminal_fd, fd);
  } else {
    const std::filesystem::path dir = fresh_directory("spawned");
    output_file_ = dir / "stdout.txt";
    error_file_ = dir / "stderr.txt";
    const std::string input = options.input_file.empty() ? "/dev/null" : options.input_file.string();
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, error_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const std::filesystem::path cwd = options.working_dir.empty() ? bin_dir() : options.working_dir;
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // A session of its own: the test's terminal and its signals stay apart.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<char*> argv = pointers(argv_text), envp = pointers(env_text);
  const int spawned = posix_spawn(&pid_, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << executable << ": " << std::strerror(spawned);
    pid_ = -1;
  }
}

SpawnedProgram::~SpawnedProgram() {
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::optional<Ended> SpawnedProgram::wait(int seconds) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      ended_ = true;
      Ended ended;
      ended.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      ended.max_rss_kb = usage.ru_maxrss;
      return ended;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
