#include "support/terminal_run.h"

namespace klopf_test {

TerminalRun::TerminalRun(const std::string& program, const TerminalRunOptions& options)
    : terminal_(options.columns, options.rows, options.pixel_width, options.pixel_height) {
  if (!terminal_.opened()) return;
  SpawnOptions spawn;
  spawn.arguments = options.arguments;
  spawn.set = {{"KLOPF_DISPLAY", "terminal"}};
  spawn.set.insert(spawn.set.end(), options.environment.begin(), options.environment.end());
  for (const char* name : {"KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_ADAPTER"}) {
    bool set_here = false;
    for (const auto& [key, value] : options.environment) set_here = set_here || key == name;
    if (!set_here) spawn.unset.emplace_back(name);
  }
  spawn.terminal_fd = terminal_.terminal_fd();
  spawn.working_dir = options.working_dir;
  program_.emplace(program, spawn);
}

bool TerminalRun::wait_for(std::string_view text, std::size_t from, int seconds) {
  return terminal_.collect_until(
      [&] {
        return terminal_.transcript().size() >= from && terminal_.transcript().find(text, from) != std::string::npos;
      },
      seconds);
}

std::optional<int> TerminalRun::wait_for_exit(int seconds) {
  if (!program_) return std::nullopt;
  std::optional<Ended> ended;
  if (!terminal_.collect_until([&] { return (ended = program_->wait(0)).has_value(); }, seconds)) return std::nullopt;
  return ended->exit_code;
}

}  // namespace klopf_test
