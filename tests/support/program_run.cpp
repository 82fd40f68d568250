#include "tests/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/files.h"

extern char** environ;

namespace klopf_test {

std::filesystem::path bin_dir() { return KLOPF_BIN_DIR; }

std::filesystem::path fresh_directory(const std::string& name) {
  static std::atomic<int> counter{0};
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test_name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside";
  for (char& c : test_name) {
    if (c == '/') c = '_';
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("klopf-" + std::to_string(getpid())) / test_name /
                              (name + "-" + std::to_string(counter++));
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

ProgramRun run_program(const std::string& program, const std::string& script,
                       const RunOptions& options) {
  ProgramRun run;
  std::filesystem::path work = fresh_directory("run");
  run.record_dir = work / "record";
  std::filesystem::path script_file = work / "script.txt";
  write_file(script_file, script);

  std::filesystem::path executable =
      program.find('/') == std::string::npos ? bin_dir() / program : std::filesystem::path(program);
  std::vector<std::string> argv_text{executable.string()};
  argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());

  std::vector<std::string> env_text;
  auto overridden = [&](const std::string& entry) {
    std::string key = entry.substr(0, entry.find('='));
    if (key == "KLOPF_DISPLAY" || key == "KLOPF_SCRIPT" || key == "KLOPF_RECORD") return true;
    for (const auto& [name, value] : options.environment) {
      if (name == key) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e)) env_text.push_back(*e);
  }
  env_text.push_back("KLOPF_DISPLAY=headless");
  env_text.push_back("KLOPF_SCRIPT=" + script_file.string());
  env_text.push_back("KLOPF_RECORD=" + run.record_dir.string());
  for (const auto& [name, value] : options.environment) env_text.push_back(name + "=" + value);

  std::vector<char*> argv_ptrs, env_ptrs;
  for (auto& a : argv_text) argv_ptrs.push_back(a.data());
  argv_ptrs.push_back(nullptr);
  for (auto& e : env_text) env_ptrs.push_back(e.data());
  env_ptrs.push_back(nullptr);

  std::filesystem::path out_file = work / "stdout.txt", err_file = work / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::filesystem::path cwd = options.working_dir.empty() ? bin_dir() : options.working_dir;
  // A glibc extension; it keeps the change of directory inside the child.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << executable << ": " << std::strerror(spawned);
    return run;
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " did not end within " << options.timeout_seconds << " s";
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.standard_output = read_file(out_file);
  run.standard_error = read_file(err_file);
  return run;
}

}  // namespace klopf_test
