#pragma once
// The X command-line tools run against one display: finding a program's
// window and typing into it as a person would.
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace klopf_test {

class XCommands {
 public:
  // `display` as ":N".
  explicit XCommands(std::string display);
  XCommands(const XCommands&) = delete;
  XCommands& operator=(const XCommands&) = delete;

  static bool installed();  // xdotool

  // Runs a tool (a name on PATH or a path) to its end, killed after
  // `seconds`; its standard output, or nothing when it failed (the reason
  // in last_error()).
  std::optional<std::string> run(const std::vector<std::string>& command, int seconds = 30);
  const std::string& last_error() const { return last_error_; }

  // The id of the visible window of process `pid` once there is one; empty
  // when none has shown within `seconds`.
  std::string window_of(pid_t pid, int seconds);
  bool window_exists(const std::string& window);
  // Key names as xdotool knows them ("a", "Return", "ctrl+Pause"), typed
  // into the window after giving it the focus.
  bool type(const std::string& window, const std::vector<std::string>& keys);
  // A file of this object's own for a tool to write into.
  std::filesystem::path scratch_file(const std::string& name) const { return work_ / name; }

 private:
  std::string display_;
  std::filesystem::path work_;  // the tools' output and the window dumps
  std::string last_error_;
};

}  // namespace klopf_test
