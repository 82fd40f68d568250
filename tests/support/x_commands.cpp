/*
 * Drives the X tools as child processes, one at a time, each run to its end before its output is
 * used. All the public calls that touch the display go through run(), which sets DISPLAY, turns
 * every kind of failure into an empty result and leaves the reason in last_error_. That text
 * belongs to the latest run alone.
 */
#include "support/x_commands.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/program_run.h"
#include "support/spawned_program.h"

namespace klopf_test {
namespace {

// A tool by name from PATH, or by its path; empty when it cannot be run.
std::filesystem::path tool_for(const std::string& name) {
  if (name.find('/') == std::string::npos) return on_path(name);
  return access(name.c_str(), X_OK) == 0 ? std::filesystem::path(name) : std::filesystem::path();
}

}  // namespace

XCommands::XCommands(std::string display) : display_(std::move(display)), work_(fresh_directory("x")) {}

bool XCommands::installed() { return !on_path("xdotool").empty(); }

// `command` must hold at least the tool's name: at(0) throws on an empty one.
std::optional<std::string> XCommands::run(const std::vector<std::string>& command, int seconds) {
  last_error_.clear();
  const std::filesystem::path tool = tool_for(command.at(0));
  if (tool.empty()) {
    last_error_ = command[0] + " is not installed";
    return std::nullopt;
  }
  SpawnOptions options;
  options.arguments.assign(command.begin() + 1, command.end());
  options.set = {{"DISPLAY", display_}};
  // Each run writes its output anew over the last one's.
  options.output_dir = work_;
  SpawnedProgram running(tool.string(), options);
  if (!running.started()) {
    last_error_ = "cannot start " + tool.string();
    return std::nullopt;
  }
  const std::optional<Ended> ended = running.wait(seconds);
  if (!ended) {
    last_error_ = command[0] + " did not end within " + std::to_string(seconds) + " s";
    return std::nullopt;
  }
  if (ended->exit_code != 0) {
    last_error_ = command[0] + " failed: " + running.errors();
    return std::nullopt;
  }
  return running.output();
}

std::string XCommands::window_of(pid_t pid, int seconds) {
  // Polls about every 50 ms. The deadline is checked between searches, so one under way may
  // overrun it, and `seconds` of 0 returns empty without searching.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Finding nothing is a failure to xdotool; the window may still come.
    if (std::optional<std::string> found = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})) {
      // xdotool prints one id a line; of several windows the first is taken.
      std::string first = found->substr(0, found->find('\n'));
      if (!first.empty()) return first;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

bool XCommands::window_exists(const std::string& window) {
  // The exit code is the answer: xdotool fails for a window that is gone.
  return run({"xdotool", "getwindowgeometry", window}).has_value();
}

bool XCommands::type(const std::string& window, const std::vector<std::string>& keys) {
  // One xdotool call does both steps: --sync holds the keys back until the window has the focus,
  // and --delay puts 20 ms between them.
  std::vector<std::string> command{"xdotool", "windowfocus", "--sync", window, "key", "--delay", "20"};
  command.insert(command.end(), keys.begin(), keys.end());
  return run(command).has_value();
}

}  // namespace klopf_test
