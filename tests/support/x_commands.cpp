#include "tests/support/x_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/program_run.h"

extern char** environ;

namespace klopf_test {
namespace {

std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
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

XCommands::XCommands(std::string display) : display_(std::move(display)), work_(fresh_directory("x")) {}

bool XCommands::installed() { return !on_path("xdotool").empty(); }

std::optional<std::string> XCommands::run(const std::vector<std::string>& command, int seconds) {
  last_error_.clear();
  const std::filesystem::path tool = on_path(command.at(0));
  if (tool.empty()) {
    last_error_ = command[0] + " is not installed";
    return std::nullopt;
  }
  std::vector<std::string> argv_text = command;
  argv_text[0] = tool.string();
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back("DISPLAY=" + display_);
  const std::filesystem::path out = work_ / "out.txt", err = work_ / "err.txt";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv = pointers(argv_text), envp = pointers(env_text);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    last_error_ = "cannot start " + tool.string() + ": " + std::strerror(spawned);
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      last_error_ = command[0] + " did not end within " + std::to_string(seconds) + " s";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    last_error_ = command[0] + " failed: " + read_whole(err);
    return std::nullopt;
  }
  return read_whole(out);
}

std::string XCommands::window_of(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Finding nothing is a failure to xdotool; the window may still come.
    if (std::optional<std::string> found = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})) {
      const std::string first = found->substr(0, found->find('\n'));
      if (!first.empty()) return first;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

bool XCommands::window_exists(const std::string& window) {
  return run({"xdotool", "getwindowgeometry", window}).has_value();
}

bool XCommands::type(const std::string& window, const std::vector<std::string>& keys) {
  std::vector<std::string> command{"xdotool", "windowfocus", "--sync", window, "key", "--delay", "20"};
  command.insert(command.end(), keys.begin(), keys.end());
  return run(command).has_value();
}

}  // namespace klopf_test
