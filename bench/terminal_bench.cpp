// The terminal's graphics, measured on klopfwerk in a pseudo-terminal of
// 100x30 cells of 10x20 pixels, for each of the pictures, and for sixel on
// a terminal that tells no pixel size (nor answers when asked), and for
// kitty inside tmux (through its passthrough, beside kitty outside). Goals:
//   bytes sent per tap of a Fix run (the flash box changes): at most 4 KB
//     with half-blocks, at most 5 KB with sixel without the pixel size, at
//     most twice the changed area's raw RGB size with kitty, iTerm2 images
//     and sixel;
//   tap to the last byte of its frame: p99 < 2 ms (a quiet machine);
//   the menu waiting for a key: < 1% of a core.
// The taps come 200 ms apart, so that each frame has its slot at once; a
// tap's bytes are all the program writes until the next tap.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/sample_figures.h"
#include "bench/wake_ups.h"
#include "bench/watched_program.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;

constexpr int columns = 100, rows = 30, cell_width = 10, cell_height = 20;
constexpr auto tap_interval = 200ms;
// The frame of a tap has ended when the program has been quiet this long.
constexpr auto frame_quiet = 30ms;
constexpr int taps_per_fix_run = 15;
constexpr int fix_runs = 2;
constexpr auto idle_length = 3s;
constexpr int bytes_per_pixel = 3;

class GraphicsTerminal {
 public:
  explicit GraphicsTerminal(bool pixels_told) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    size.ws_xpixel = pixels_told ? columns * cell_width : 0;
    size.ws_ypixel = pixels_told ? rows * cell_height : 0;
    ioctl(master_, TIOCSWINSZ, &size);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~GraphicsTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool usable() const { return slave_ >= 0; }
  int program_side() const { return slave_; }
  void type(std::string_view keys) { (void)!write(master_, keys.data(), keys.size()); }

  // Reads for `length`; what came, and when its last byte came.
  std::string read_for(Clock::duration length, Clock::time_point* last_byte = nullptr) {
    std::string out;
    const Clock::time_point end = Clock::now() + length;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
      pollfd readable{master_, POLLIN, 0};
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
      if (poll(&readable, 1, static_cast<int>(std::max<long long>(wait, 1))) <= 0) continue;
      char buffer[65536];
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      if (last_byte) *last_byte = Clock::now();
      out.append(buffer, static_cast<std::size_t>(count));
    }
    return out;
  }
  // Reads until nothing has come for `quiet`; the time of the last byte.
  Clock::time_point read_until_quiet(Clock::duration quiet, std::string& out) {
    Clock::time_point last = Clock::now();
    for (;;) {
      const std::string more = read_for(quiet, &last);
      if (more.empty()) return last;
      out += more;
    }
  }

 private:
  int master_ = -1, slave_ = -1;
};

// The number at the start of `text`; 0 when there is none.
int leading_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() ? value : 0;
}

// The raw RGB size of the area the frames in `out` change: the kitty frames'
// boxes (s x v), the iTerm2 images' sizes or the sixel images' raster sizes.
double changed_raw_bytes(const std::string& out) {
  double bytes = 0;
  for (std::size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at + 1)) {
    int width = 0, height = 0;
    const std::size_t keys_end = out.find(';', at);
    std::istringstream keys(out.substr(at + 3, keys_end - at - 3));
    for (std::string pair; std::getline(keys, pair, ',');) {
      if (pair.rfind("s=", 0) == 0) width = leading_number(std::string_view(pair).substr(2));
      if (pair.rfind("v=", 0) == 0) height = leading_number(std::string_view(pair).substr(2));
    }
    bytes += static_cast<double>(width) * height * bytes_per_pixel;
  }
  constexpr std::string_view iterm = "\x1b]1337;File=";
  for (std::size_t at = out.find(iterm); at != std::string::npos; at = out.find(iterm, at + 1)) {
    const std::size_t width = out.find(";width=", at), height = out.find(";height=", at);
    if (width == std::string::npos || height == std::string::npos) continue;
    bytes += static_cast<double>(leading_number(std::string_view(out).substr(width + 7))) *
             leading_number(std::string_view(out).substr(height + 8)) * bytes_per_pixel;
  }
  constexpr std::string_view raster = "\"1;1;";
  for (std::size_t at = out.find(raster); at != std::string::npos; at = out.find(raster, at + 1)) {
    const std::string_view sizes = std::string_view(out).substr(at + raster.size());
    const std::size_t semicolon = sizes.find(';');
    if (semicolon == std::string_view::npos) continue;
    const int width = leading_number(sizes), height = leading_number(sizes.substr(semicolon + 1));
    bytes += static_cast<double>(width) * height * bytes_per_pixel;
  }
  return bytes;
}

// User and system time of `pid` so far, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  // Fields 3..13 come first; utime and stime are the 14th and 15th.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_TerminalFix(benchmark::State& state, const char* graphics, bool pixels_told, bool inside_tmux = false) {
  std::vector<double> tap_bytes, raw_bytes, ratios, key_to_last_byte;
  double idle_percent = 0;
  double idle_wake_ups = 0;
  for (auto _ : state) {
    GraphicsTerminal terminal(pixels_told);
    if (!terminal.usable()) {
      return state.SkipWithError("no pseudo-terminal");
    }
    bench::WatchedProgram program;
    bench::ProgramStart how{
        "klopfwerk", {"KLOPF_DISPLAY=terminal", "TERM=xterm", std::string("KLOPF_TERMINAL_GRAPHICS=") + graphics}};
    if (inside_tmux) how.environment.emplace_back("TMUX=/tmp/tmux-0/default,1,0");
    how.input_fd = how.output_fd = terminal.program_side();
    std::string why_not;
    if (!program.start(how, why_not)) {
      return state.SkipWithError(why_not.c_str());
    }
    std::string out;
    terminal.read_until_quiet(500ms, out);
    if (out.empty()) {
      return state.SkipWithError("klopfwerk drew nothing");
    }
    // The menu waits for a key.
    const double cpu_before = cpu_seconds(program.pid());
    const long wake_ups_before = klopf_bench::wake_ups_of(program.pid());
    const Clock::time_point idle_start = Clock::now();
    terminal.read_for(idle_length);
    const double idle_seconds = std::chrono::duration<double>(Clock::now() - idle_start).count();
    idle_percent = 100.0 * (cpu_seconds(program.pid()) - cpu_before) / idle_seconds;
    idle_wake_ups = static_cast<double>(klopf_bench::wake_ups_of(program.pid()) - wake_ups_before) / idle_seconds;

    for (int run = 0; run < fix_runs; ++run) {
      terminal.type("4");
      terminal.read_until_quiet(300ms, out);
      for (int tap = 1; tap <= taps_per_fix_run; ++tap) {
        std::string frame;
        const Clock::time_point typed = Clock::now();
        terminal.type("a");
        const Clock::time_point last = terminal.read_until_quiet(frame_quiet, frame);
        // The last tap brings the readout, not the flash box.
        if (tap < taps_per_fix_run && !frame.empty()) key_to_last_byte.push_back(bench::ms_between(typed, last));
        frame += terminal.read_for(tap_interval - (Clock::now() - typed));
        if (tap == taps_per_fix_run) continue;
        tap_bytes.push_back(static_cast<double>(frame.size()));
        const double raw = changed_raw_bytes(frame);
        raw_bytes.push_back(raw);
        if (raw > 0) ratios.push_back(static_cast<double>(frame.size()) / raw);
      }
      terminal.read_until_quiet(500ms, out);
    }
    terminal.type("5");
    terminal.read_until_quiet(300ms, out);
    program.finish(2s);
  }
  state.counters["bytes_per_tap"] = bench::percentile(tap_bytes, 0.5);
  state.counters["bytes_per_tap_max"] = bench::percentile(tap_bytes, 1.0);
  state.counters["changed_raw_bytes"] = bench::percentile(raw_bytes, 0.5);
  state.counters["bytes_to_raw_max"] = bench::percentile(ratios, 1.0);
  state.counters["key_to_last_byte_p50_ms"] = bench::percentile(key_to_last_byte, 0.5);
  state.counters["key_to_last_byte_p99_ms"] = bench::percentile(key_to_last_byte, 0.99);
  state.counters["idle_cpu_percent"] = idle_percent;
  state.counters["idle_wake_ups_per_s"] = idle_wake_ups;
}

#define TERMINAL_FIX(name, graphics, pixels_told)                \
  BENCHMARK_CAPTURE(BM_TerminalFix, name, graphics, pixels_told) \
      ->Iterations(1)                                            \
      ->Repetitions(1)                                           \
      ->Unit(benchmark::kMillisecond)

TERMINAL_FIX(blocks, "blocks", true);
TERMINAL_FIX(sixel, "sixel", true);
TERMINAL_FIX(sixel_pixels_untold, "sixel", false);
TERMINAL_FIX(kitty, "kitty", true);
TERMINAL_FIX(iterm, "iterm", true);
BENCHMARK_CAPTURE(BM_TerminalFix, kitty_through_tmux, "kitty", true, true)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
