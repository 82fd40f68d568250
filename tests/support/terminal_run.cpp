#include "support/terminal_run.h"

#include <chrono>
#include <thread>

#include "devices/terminal/terminal_keys.h"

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
  if (options.clock) {
    spawn.set.push_back(options.clock->setting());
    spawn.kept_fds.push_back(options.clock->program_end());
  }
  program_.emplace(program, spawn);
  if (options.clock) {
    options.clock->program_started();
    options.clock->wait_with(
        [this](const std::function<bool()>& done, int seconds) { return terminal_.collect_until(done, seconds); });
  }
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
  // The output must be drained while waiting: a program facing a full terminal buffer would block
  // and never end. wait() hands out the result once, so it is kept in `ended`, and a second call
  // here runs into its timeout.
  if (!terminal_.collect_until([&] { return (ended = program_->wait(0)).has_value(); }, seconds)) return std::nullopt;
  return ended->exit_code;
}

std::vector<HostileAnswer> hostile_answers() {
  std::string attributes = "\x1b[?63;1;2;4c";
  std::vector<std::string> bytes;
  for (char c : attributes) bytes.emplace_back(1, c);
  std::string long_attributes = "\x1b[?";
  while (long_attributes.size() < (1u << 20)) long_attributes += "6;";
  long_attributes += "6c";
  return {
      {"attributes split", {"\x1b[?62", ";4c"}, 50},
      {"attributes split after the bracket", {"\x1b[", "?62;4c"}, 200},
      {"attributes a byte at a time", bytes, 20},
      {"kitty answer split", {"\x1b_Gi=31;", "OK\x1b\\"}, 100},
      {"kitty answer split in its end", {"\x1b_Gi=31;OK\x1b", "\\"}, 150},
      {"kitty answer without its end", {"\x1b_Gi=31;OK"}, 0},
      {"kitty string partly delivered", {"\x1b_G" + std::string(3000, 'A')}, 0},
      {"device control string without its end", {"\x1bP q z"}, 0},
      {"1 MB of attributes", {long_attributes}, 0},
      {"1 MB kitty string", {"\x1b_G" + std::string(1 << 20, 'A') + "\x1b\\"}, 0},
      {"malformed pixel size", {"\x1b[4.121;600;1000t"}, 0},
      {"pixel size split", {"\x1b[4;6", "00;1000t"}, 120},
  };
}

void type_hostile_answers(TerminalRun& run, const std::string& keys) {
  const std::vector<HostileAnswer> answers = hostile_answers();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    for (std::size_t part = 0; part < answers[i].parts.size(); ++part) {
      if (part > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answers[i].gap_ms));
      run.type(answers[i].parts[part]);
    }
    // An answer cut off is waited for this long before it is dropped.
    std::this_thread::sleep_for(platform::answer_patience + std::chrono::milliseconds(700));
    if (i < keys.size()) run.type(keys.substr(i, 1));
  }
}

}  // namespace klopf_test
