// Peak resident memory of each program on the devices without a window
// (the window figures come with the window benchmarks). Goal: < 8 MiB
// headless. Each program runs as a user or a test runs it:
//   terminal: in a pseudo-terminal without graphics (KLOPF_TERMINAL_GRAPHICS=none;
//     terminal_bench.cpp runs it with them); klopfwerk finds no graphics
//     there, reports it and waits for a key; klopfintro reports it and ends;
//   headless: a whole scripted run with everything recorded.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/ioctl.h>

#include <benchmark/benchmark.h>

#include "bench/runs.h"
#include "bench/watched_program.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;

// A Fix run of 15 taps a second apart, its readout, the farewell.
constexpr const char* klopfwerk_script = "wait 500\nkey 4\nrepeat 15 1000 a\nsnap readout\nkey 5\n";
// The whole animation, the Laufschrift for a while, a key to end it.
constexpr const char* klopfintro_script = "wait 20000\nsnap laufschrift\nkey x\n";
// 300 000 keys struck at once, more than the key queue holds, then the end:
// the keys beyond it wait for room, so the menu is drawn for each of them.
// Its time is the figure; its memory is not held to the goal, as the
// script's timeline of 300 000 keys alone takes 4.6 MiB.
constexpr const char* keys_beyond_the_queue_script = "repeat 300000 0 a\nkey 5\n";

class ScratchDirectory {
 public:
  ScratchDirectory() {
    char name[] = "/tmp/klopf_bench_XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The terminal's side of a pseudo-terminal of 80x25 cells.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &size);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool usable() const { return slave_ >= 0; }
  int program_side() const { return slave_; }
  // Reads what the program wrote so far, waiting at most `wait`.
  void read_output(std::chrono::milliseconds wait) {
    pollfd readable{master_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    if (read(master_, buffer, sizeof buffer) > 0) last_output_ = Clock::now();
  }
  // The program wrote something and has been quiet since for `quiet`.
  bool quiet_for(Clock::duration quiet) const {
    return last_output_ != Clock::time_point{} && Clock::now() - last_output_ >= quiet;
  }
  void type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }

 private:
  int master_ = -1, slave_ = -1;
  Clock::time_point last_output_{};
};

// Runs the program in a pseudo-terminal to its end; the exit code, -1 on failure.
int run_in_terminal(bench::WatchedProgram& program, const std::string& name, std::string& why_not) {
  PseudoTerminal terminal;
  if (!terminal.usable()) {
    why_not = "no pseudo-terminal";
    return -1;
  }
  bench::ProgramStart how{name, {"KLOPF_DISPLAY=terminal", "TERM=xterm", "KLOPF_TERMINAL_GRAPHICS=none"}};
  how.input_fd = how.output_fd = terminal.program_side();
  how.measure_memory = true;
  if (!program.start(how, why_not)) return -1;
  bool key_typed = false;
  const Clock::time_point give_up = Clock::now() + 10s;
  while (program.running() && Clock::now() < give_up) {
    terminal.read_output(5ms);
    // klopfwerk waits for a key after its report.
    if (!key_typed && terminal.quiet_for(300ms)) {
      terminal.type("x");
      key_typed = true;
    }
  }
  return program.finish(1s);
}

int run_headless(bench::WatchedProgram& program, const std::string& name, const char* script, std::string& why_not) {
  ScratchDirectory scratch;
  if (scratch.path().empty()) {
    why_not = "no scratch directory";
    return -1;
  }
  const std::string script_file = scratch.path() + "/run.script";
  std::ofstream(script_file) << script;
  bench::ProgramStart how{
      name, {"KLOPF_DISPLAY=headless", "KLOPF_SCRIPT=" + script_file, "KLOPF_RECORD=" + scratch.path() + "/record"}};
  how.measure_memory = true;
  if (!program.start(how, why_not)) return -1;
  return program.finish(60s);
}

enum class Device { terminal, headless };

void BM_PeakMemory(benchmark::State& state, const char* name, Device device, const char* script) {
  double peak_mib = 0;
  int exit_code = -1;
  std::string why_not;
  for (auto _ : state) {
    bench::WatchedProgram program;
    const Clock::time_point start = Clock::now();
    exit_code = device == Device::terminal ? run_in_terminal(program, name, why_not)
                                           : run_headless(program, name, script, why_not);
    if (!why_not.empty()) return state.SkipWithError(bench::with_output(why_not, program).c_str());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    peak_mib = program.peak_mib();
  }
  state.counters["peak_mib"] = peak_mib;
  state.counters["exit_code"] = exit_code;
}

// Each program on each device, three runs each.
struct PeakMemoryRun {
  const char* label;
  const char* program;
  Device device;
  const char* script;
};
constexpr PeakMemoryRun peak_memory_runs[] = {
    {"klopfwerk_terminal", "klopfwerk", Device::terminal, nullptr},
    {"klopfintro_terminal", "klopfintro", Device::terminal, nullptr},
    {"klopfwerk_headless", "klopfwerk", Device::headless, klopfwerk_script},
    {"klopfintro_headless", "klopfintro", Device::headless, klopfintro_script},
    {"klopfwerk_headless_keys_beyond_the_queue", "klopfwerk", Device::headless, keys_beyond_the_queue_script},
};

const bool registered = [] {
  for (const PeakMemoryRun& run : peak_memory_runs) {
    bench::register_runs(
        std::string("BM_PeakMemory/") + run.label,
        [run](benchmark::State& state) { BM_PeakMemory(state, run.program, run.device, run.script); },
        bench::once_in_milliseconds);
  }
  return true;
}();

}  // namespace
