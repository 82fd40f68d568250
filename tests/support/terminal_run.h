#pragma once
// A program of the build shown by the terminal device in a pseudo-terminal
// of its own: the test types at it, reads everything it draws, and sees how
// it left the terminal.
#include <termios.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "support/pseudo_terminal.h"
#include "support/spawned_program.h"
#include "support/virtual_clock_channel.h"

namespace klopf_test {

struct TerminalRunOptions {
  std::vector<std::string> arguments;
  // Set on top of KLOPF_DISPLAY=terminal (KLOPF_SCRIPT, KLOPF_RECORD and
  // KLOPF_ADAPTER are unset unless set here).
  std::vector<std::pair<std::string, std::string>> environment;
  int columns = 80, rows = 25;
  // The text area in pixels; 0 when the terminal does not tell.
  int pixel_width = 0, pixel_height = 0;
  // Where the program starts; the build's bin directory when empty.
  std::filesystem::path working_dir;
  // The program runs on this virtual clock (the test's output read on
  // while it waits for the clock); null: on the real clock.
  VirtualClockChannel* clock = nullptr;
};

class TerminalRun {
 public:
  // `program` is a name in the build's bin directory or a path.
  TerminalRun(const std::string& program, const TerminalRunOptions& options);

  bool started() const { return terminal_.opened() && program_ && program_->started(); }
  pid_t pid() const { return program_ ? program_->pid() : -1; }
  SpawnedProgram& program() { return *program_; }
  PseudoTerminal& terminal() { return terminal_; }

  void type(std::string_view bytes) { terminal_.type(bytes); }
  // Reads what the program draws until `text` has appeared after `from`.
  bool wait_for(std::string_view text, std::size_t from = 0, int seconds = 30);
  // Waits for the end, reading all the program drew; its exit code, or
  // nothing when it has not ended within `seconds`.
  std::optional<int> wait_for_exit(int seconds = 30);
  // Everything the program drew so far.
  const std::string& output() const { return terminal_.transcript(); }
  // The terminal's settings as they are now.
  termios settings() const { return terminal_.settings(); }

 private:
  PseudoTerminal terminal_;
  std::optional<SpawnedProgram> program_;
};

// What a broken, hostile or slow terminal might send unasked: answers split
// with gaps, cut off, far too long, malformed.
struct HostileAnswer {
  const char* name;
  std::vector<std::string> parts;
  int gap_ms;  // between the parts
};
std::vector<HostileAnswer> hostile_answers();

// Types each hostile answer in turn at `run`, and after each the next of
// `keys` (when there is one) once the program can no longer take the
// answer's rest for keys of their own.
void type_hostile_answers(TerminalRun& run, const std::string& keys);

}  // namespace klopf_test
