// The window device's timing, measured on a real window (run under an X
// display, e.g. xvfb-run -s "-screen 0 1600x1200x24" klopf_bench
// --benchmark_filter=Window), each three times. Goals:
//   key event to presented frame: p99 at most 1.2x the key-echo peer's own
//   figure (key_echo.cpp) when the last frame is older than 1/60 s;
//   a program polling for a key: < 1% of a core;
//   pauses: never short; the intro's 290 pauses (15.5 s) at most 31 ms long in all;
//   a tone change to the first sample of the new tone in the audio stream:
//   at most 6 ms for every frequency from 20 Hz to 10 kHz.
// Keys are typed with xdotool. The tone benchmark needs an audio device; on
// a machine without one, SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
// gives a device that plays in real time into nothing.
#include <signal.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/key_echo_figures.h"
#include "bench/runs.h"
#include "bench/wake_ups.h"
#include "bench/watched_program.h"
#include "devices/window/window_device.h"
#include "devices/window/window_module.h"
#include "graphics/rasterizer.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "window_timings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

klopf_bench::WindowTimings& window_timings() {
  static klopf_bench::WindowTimings timings;
  return timings;
}

platform::Device* window_device(std::string* why_not) {
  static std::string reason;
  static std::unique_ptr<platform::Device> device = [] {
    platform::set_timing_observer(&window_timings());
    return platform::open_window_device(&reason);
  }();
  if (!device && why_not) *why_not = "no window: " + reason;
  return device.get();
}

// The window device is the machine's device while a benchmark runs; the
// other benchmarks run without one.
class UsingWindow {
 public:
  explicit UsingWindow(platform::Device* device) : previous_(platform::machine().device) {
    platform::machine().device = device;
    platform::machine().keys.clear();
    platform::machine().break_requested = false;
    platform::machine().break_seen = false;
    window_timings().reset();
  }
  ~UsingWindow() { platform::machine().device = previous_; }

 private:
  platform::Device* previous_;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

std::vector<double> key_to_frame_samples() {
  const klopf_bench::WindowTimings& t = window_timings();
  return {t.key_to_frame_ms, t.key_to_frame_ms + t.key_to_frame_count.load()};
}

// xdotool, typing `keys` 40 ms apart into the window of process `target`
// (through the X test extension, as a keyboard would).
pid_t start_typing_keys(pid_t target, const std::vector<std::string>& keys) {
  const std::string search = "xdotool search --sync --onlyvisible --pid " + std::to_string(target);
  FILE* found = popen(search.c_str(), "r");
  if (!found) return -1;
  char window[64] = {};
  const bool have_window = std::fgets(window, sizeof window, found) != nullptr;
  pclose(found);
  if (!have_window) return -1;
  std::vector<std::string> words{"xdotool", "windowfocus", "--sync", std::string(window, std::strcspn(window, "\n")),
                                 "key",     "--delay",     "40"};
  words.insert(words.end(), keys.begin(), keys.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// `count` keys, and Escape after them when asked.
pid_t start_typing(pid_t target, int count, bool escape_at_end = false) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.emplace_back(i % 2 ? "b" : "a");
  if (escape_at_end) keys.emplace_back("Escape");
  return start_typing_keys(target, keys);
}

// Waits for the typist to finish its last key's release (a typist killed
// mid-key leaves the key held down in the X server), at most 10 s.
void finish_typing(pid_t typist) {
  int status = 0;
  for (int i = 0; i < 1000 && waitpid(typist, &status, WNOHANG) != typist; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(typist, &status, WNOHANG) == 0) {
    kill(typist, SIGTERM);
    waitpid(typist, nullptr, 0);
  }
}

constexpr int typed_keys = 200;

// Raises the break after `after` unless ended first, as a signal handler
// raises it: it ends a wait of the device that nothing else would end (a
// polling program blocks on its input until a key comes).
class BreakAfter {
 public:
  explicit BreakAfter(std::chrono::milliseconds after)
      : thread_([this, after] {
          std::unique_lock lock(mutex_);
          if (!ended_signal_.wait_for(lock, after, [this] { return ended_; })) platform::raise_break();
        }) {}
  ~BreakAfter() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_signal_.notify_all();
    thread_.join();
  }
  BreakAfter(const BreakAfter&) = delete;
  BreakAfter& operator=(const BreakAfter&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  std::thread thread_;
};

// Each key changes the screen the way the programs answer a key: a
// character written on the text screen, or a box drawn in graphics mode.
// The keys of all runs are counted on, so that every key changes what is
// shown (a key that changed nothing would bring no frame).
void answer_key(std::uint8_t code, bool graphics) {
  static unsigned answered = 0;
  const unsigned n = answered++;
  constexpr unsigned cells = 80 * 25;
  platform::Machine& m = platform::machine();
  if (graphics) {
    // klopfwerk's flash box, as large as the peer's, filled as the
    // programs fill it.
    constexpr platform::FillPattern solid{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    platform::raster::bar(m.framebuffer, 99, 94, 206, 201, solid, static_cast<std::uint8_t>(n % 15 + 1));
  } else {
    // Each pass over the screen in the other case.
    const auto shown = static_cast<std::uint8_t>(n / cells % 2 ? code ^ 0x20 : code);
    m.text.cell(static_cast<int>(n % 80) + 1, static_cast<int>(n / 80 % 25) + 1).character = shown;
    m.text.column = static_cast<int>(n % 80) + 1;
  }
  m.device->screen_changed();
}

// Alt+Enter typed into the device's window, and a second of its calls for
// the window system to size the window and the device to draw it anew.
bool toggle_full_screen(platform::Device* device) {
  const pid_t typist = start_typing_keys(getpid(), {"alt+Return"});
  if (typist < 0) return false;
  // Watched on the device's clock, as a program that waits for a time does:
  // polls with nothing else between would sleep until input came.
  const std::uint64_t until_ms = device->elapsed_ms() + 1000;
  while (device->elapsed_ms() < until_ms) {
    device->poll_input();
    device->idle();
  }
  finish_typing(typist);
  return true;
}

void key_to_frame(benchmark::State& state, bool graphics, bool full_screen = false) {
  std::string why_not;
  platform::Device* device = window_device(&why_not);
  if (!device) return state.SkipWithError(why_not.c_str());
  UsingWindow using_window(device);
  platform::Machine& m = platform::machine();
  m.graphics_mode = graphics;
  // The change of mode redraws the whole window: shown before the keys, so
  // that no key's frame is that one. The window is shown with its first
  // frame, so before xdotool looks for it.
  device->screen_changed();
  device->poll_input();
  if (full_screen && !toggle_full_screen(device)) return state.SkipWithError("xdotool finds no window");
  for (auto _ : state) {
    const pid_t typist = start_typing(getpid(), typed_keys);
    if (typist < 0) return state.SkipWithError("xdotool is not installed or finds no window");
    platform::open_break_wake_up();
    const BreakAfter give_up(std::chrono::seconds(60));
    for (int n = 0; n < typed_keys && !m.break_requested.load();) {
      device->poll_input();
      if (m.keys.empty()) device->idle();
      while (!m.keys.empty()) {
        answer_key(m.keys.take(), graphics);
        ++n;
      }
    }
    // The last key's frame goes out at the next call, as in a program.
    device->poll_input();
    finish_typing(typist);
  }
  m.graphics_mode = false;
  if (full_screen) toggle_full_screen(device);
  const std::vector<double> samples = key_to_frame_samples();
  state.counters["keys"] = static_cast<double>(samples.size());
  state.counters["p50_ms"] = percentile(samples, 0.50);
  state.counters["p99_ms"] = percentile(samples, 0.99);
  state.counters["max_ms"] = percentile(samples, 1.0);
}

// Once each, timed by the clock.
void once_timed(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The key-echo peer typed at as the device is, on the same display, and its
// own figures (from the event taken to the box presented) as it prints them.
void BM_WindowKeyEchoPeer(benchmark::State& state) {
  bench::KeyEchoFigures own;
  for (auto _ : state) {
    bench::WatchedProgram peer;
    std::string why_not;
    if (!peer.start({"klopf_key_echo", {}}, why_not)) return state.SkipWithError(why_not.c_str());
    const pid_t typist = start_typing(peer.pid(), typed_keys, true);
    if (typist < 0) return state.SkipWithError("xdotool is not installed or finds no window of the peer");
    finish_typing(typist);
    const int exit_code = peer.finish(std::chrono::seconds(5));
    if (exit_code != 0 || !bench::read_key_echo_figures(peer.output(), own)) {
      return state.SkipWithError(
          bench::with_output("the peer ended with exit code " + std::to_string(exit_code), peer).c_str());
    }
  }
  state.counters["own_p50_ms"] = own.p50_ms;
  state.counters["own_p99_ms"] = own.p99_ms;
  state.counters["own_max_ms"] = own.max_ms;
}
void BM_WindowKeyToFrameText(benchmark::State& state) { key_to_frame(state, false); }
void BM_WindowKeyToFrameGraphics(benchmark::State& state) { key_to_frame(state, true); }
// Full screen, where the screen is not a whole multiple of the picture (on a
// 1366x768 display: 1024x768, scaled sharply).
void BM_WindowKeyToFrameGraphicsFullScreen(benchmark::State& state) { key_to_frame(state, true, true); }
void BM_WindowKeyToFrameTextFullScreen(benchmark::State& state) { key_to_frame(state, false, true); }
// Run for run, the peer and then the device, so that both meet the same load.
const bool key_to_frame_registered = [] {
  for (int run = 1; run <= bench::runs; ++run) {
    const std::string suffix = "/run:" + std::to_string(run);
    once_timed(benchmark::RegisterBenchmark(("BM_WindowKeyEchoPeer" + suffix).c_str(), BM_WindowKeyEchoPeer));
    once_timed(benchmark::RegisterBenchmark(("BM_WindowKeyToFrameText" + suffix).c_str(), BM_WindowKeyToFrameText));
    once_timed(
        benchmark::RegisterBenchmark(("BM_WindowKeyToFrameGraphics" + suffix).c_str(), BM_WindowKeyToFrameGraphics));
    once_timed(benchmark::RegisterBenchmark(("BM_WindowKeyToFrameGraphicsFullScreen" + suffix).c_str(),
                                            BM_WindowKeyToFrameGraphicsFullScreen));
    once_timed(benchmark::RegisterBenchmark(("BM_WindowKeyToFrameTextFullScreen" + suffix).c_str(),
                                            BM_WindowKeyToFrameTextFullScreen));
  }
  return true;
}();

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What the console does for a program that polls for a key: look, and on a
// second look that finds nothing, idle. The polling program blocks on its
// input; after the watched time a break, raised as a signal handler raises
// it, ends the wait.
void BM_WindowPollingCpu(benchmark::State& state) {
  std::string why_not;
  platform::Device* device = window_device(&why_not);
  if (!device) return state.SkipWithError(why_not.c_str());
  UsingWindow using_window(device);
  platform::open_break_wake_up();
  constexpr auto watched = std::chrono::milliseconds(5000);
  double cpu = 0, wall = 0;
  long long looks = 0;
  long wake_ups = 0;
  for (auto _ : state) {
    const double cpu_start = process_cpu_seconds();
    const long wake_ups_start = klopf_bench::wake_ups_of(getpid());
    const Clock::time_point start = Clock::now();
    {
      const BreakAfter end_of_watch(watched);
      while (!platform::machine().break_requested.load()) {
        device->poll_input();
        if (platform::machine().keys.empty()) device->idle();
        ++looks;
      }
    }
    cpu = process_cpu_seconds() - cpu_start;
    wall = std::chrono::duration<double>(Clock::now() - start).count();
    // The breaking thread's own sleep is not the device's.
    wake_ups = std::max(0L, klopf_bench::wake_ups_of(getpid()) - wake_ups_start - 1);
  }
  platform::machine().break_requested = false;
  platform::machine().break_seen = false;
  state.counters["cpu_percent"] = 100 * cpu / wall;
  state.counters["looks_per_s"] = static_cast<double>(looks) / wall;
  state.counters["wake_ups_per_s"] = static_cast<double>(wake_ups) / wall;
}
const bool polling_registered = bench::register_runs("BM_WindowPollingCpu", BM_WindowPollingCpu, once_timed);

// The intro's pauses in its order (sweeps of 50 ms steps, the handle's
// second, the falling tone, the final clear), each after a change of the
// picture and a tone, as the intro makes them.
void BM_WindowIntroPauses(benchmark::State& state) {
  std::string why_not;
  platform::Device* device = window_device(&why_not);
  if (!device) return state.SkipWithError(why_not.c_str());
  UsingWindow using_window(device);
  platform::Machine& m = platform::machine();
  m.graphics_mode = true;
  std::vector<std::uint32_t> pauses;
  for (std::size_t count : {45u, 13u}) pauses.insert(pauses.end(), count, 50);
  pauses.push_back(1000);
  for (std::size_t count : {34u, 196u}) pauses.insert(pauses.end(), count, 50);
  pauses.push_back(100);
  double over_ms = 0, worst_over_ms = 0;
  int short_pauses = 0, late_pauses = 0;
  for (auto _ : state) {
    int step = 0;
    for (std::uint32_t pause : pauses) {
      ++step;
      for (int x = 0; x < 640; ++x) m.framebuffer.set(x, step % 480, static_cast<std::uint8_t>(step % 15 + 1));
      device->screen_changed();
      device->set_tone(80 + step);
      const Clock::time_point start = Clock::now();
      device->pause(pause);
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (took < pause) ++short_pauses;
      if (took - pause > 0.3) ++late_pauses;
      over_ms += took - pause;
      worst_over_ms = std::max(worst_over_ms, took - pause);
    }
    device->set_tone(0);
  }
  m.graphics_mode = false;
  state.counters["pauses"] = static_cast<double>(pauses.size());
  state.counters["short"] = short_pauses;
  state.counters["over_0.3ms"] = late_pauses;
  state.counters["over_ms_total"] = over_ms;
  state.counters["over_ms_worst"] = worst_over_ms;
}
const bool pauses_registered = bench::register_runs("BM_WindowIntroPauses", BM_WindowIntroPauses, once_timed);

// From 20 Hz to 10 kHz, a third of an octave or so apart.
constexpr int tone_frequencies[] = {20, 31, 50, 80, 125, 200, 315, 500, 800, 1250, 2000, 3150, 5000, 8000, 10000};
constexpr int changes_per_frequency = 30;

void BM_WindowToneToStream(benchmark::State& state) {
  std::string why_not;
  platform::Device* device = window_device(&why_not);
  if (!device) return state.SkipWithError(why_not.c_str());
  UsingWindow using_window(device);
  const klopf_bench::WindowTimings& timings = window_timings();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (!timings.audio_is_running) {
    return state.SkipWithError("no audio device (try SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null)");
  }
  // The samples of each frequency, changed to from the one before in the table.
  std::vector<std::vector<double>> by_frequency(std::size(tone_frequencies));
  for (auto _ : state) {
    // Changes at odd moments against the audio buffers' rhythm.
    for (std::uint32_t i = 0; i < std::size(tone_frequencies) * changes_per_frequency; ++i) {
      const std::size_t which = i % std::size(tone_frequencies);
      const std::size_t before = timings.tone_to_stream_count.load();
      device->set_tone(tone_frequencies[which]);
      device->pause(7 + i % 5);
      if (timings.tone_to_stream_count.load() > before) {
        by_frequency[which].push_back(timings.tone_to_stream_ms[before]);
      }
    }
    device->set_tone(0);
    device->pause(50);
  }
  const std::vector<double> samples(timings.tone_to_stream_ms,
                                    timings.tone_to_stream_ms + timings.tone_to_stream_count.load());
  double worst_p99 = 0;
  for (const std::vector<double>& heard : by_frequency) worst_p99 = std::max(worst_p99, percentile(heard, 0.99));
  // A tone after a long silence, when the audio thread has been resting.
  double after_rest = 0;
  for (int i = 0; i < 5; ++i) {
    device->pause(1500);
    const std::size_t index = timings.tone_to_stream_count.load();
    device->set_tone(440);
    device->pause(100);
    if (timings.tone_to_stream_count.load() > index) {
      after_rest = std::max(after_rest, timings.tone_to_stream_ms[index]);
    }
    device->set_tone(0);
  }
  state.counters["changes"] = static_cast<double>(samples.size());
  state.counters["p50_ms"] = percentile(samples, 0.50);
  state.counters["p99_ms"] = percentile(samples, 0.99);
  state.counters["max_ms"] = percentile(samples, 1.0);
  state.counters["worst_frequency_p99_ms"] = worst_p99;
  state.counters["after_rest_max_ms"] = after_rest;
}
const bool tone_registered = bench::register_runs("BM_WindowToneToStream", BM_WindowToneToStream, once_timed);

}  // namespace
