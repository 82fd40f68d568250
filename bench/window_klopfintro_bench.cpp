// klopfintro in the window, watched from outside on an X display, with
// sound through SDL's disk audio driver when the runner asks for it
// (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null plays in real time into
// nothing). Figures:
//   the title animation's wall time, from the first sweep's first frame to
//   the text screen: its 290 pauses are 15.5 s, and the burst's circles are
//   drawn at the frame rate, one frame each, without pauses: 15.5 s + 74
//   frames at 60 Hz, plus at most 30 ms;
//   the burst's length: about 74 frames, 74/60 s from its first circle to
//   the cleared screen;
//   the scrolling text (the Laufschrift) in the window: < 0.5% of a core,
//   the program's own processor time over 5 s of it, and at most 1.2x that
//   of the peer that presents the same frames at the same rate
//   (scroll_text_peer.cpp), run for run before it; beside them the peer of
//   the two rows alone (scroll_rows_peer.cpp, fewer frames), and for each
//   the processor time per frame presented;
//   peak resident memory in the window: < 40 MiB.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include "bench/runs.h"
#include "bench/sample_figures.h"
#include "bench/watched_program.h"
#include "bench/window_watch.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;
using bench::WindowWatch;

// A pixel of the first sweep's first rectangle (its right edge, white),
// covered by the growing panel afterwards and never by a black line or
// text; black again only when the screen is cleared after the burst.
constexpr int probe_x = 450, probe_y = 160;
constexpr std::uint32_t white = 0xFFFFFF, black = 0;

// How long the scrolling text is watched for its processor time.
constexpr auto laufschrift_watched = 5s;

// The processor time a process has used so far, all its threads, in
// seconds (the first figure of each thread's schedstat, in nanoseconds);
// negative when it cannot be read.
double cpu_seconds_of(pid_t pid) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  double total_ns = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double on_cpu_ns = 0;
    if (schedstat >> on_cpu_ns) {
      total_ns += on_cpu_ns;
      any = true;
    }
  }
  return any ? total_ns / 1e9 : -1;
}

struct ScrollFigures {
  double cpu_percent = -1, frames_per_s = 0;
  // Milliseconds of processor time a frame presented: a percent of a core
  // is 10 ms a second.
  double cpu_ms_per_frame() const { return frames_per_s > 0 ? cpu_percent * 10 / frames_per_s : -1; }
};

// The scrolling text's processor time over `laufschrift_watched`, after
// half a second of it, and the frames it brought.
ScrollFigures watch_scrolling(WindowWatch& watch, bench::WatchedProgram& program) {
  ScrollFigures figures;
  watch.wait_for(500ms);
  const double cpu_before = cpu_seconds_of(program.pid());
  const std::size_t frames_before = watch.frames().size();
  const Clock::time_point watched_from = Clock::now();
  watch.wait_for(laufschrift_watched);
  const double cpu_after = cpu_seconds_of(program.pid());
  const double watched_s = bench::ms_between(watched_from, Clock::now()) / 1000;
  if (cpu_before >= 0 && cpu_after >= 0) figures.cpu_percent = 100 * (cpu_after - cpu_before) / watched_s;
  figures.frames_per_s = static_cast<double>(watch.frames().size() - frames_before) / watched_s;
  return figures;
}

enum class Phase { before_animation, animation, cleared, back_in_text_mode };

void BM_OnScreenKlopfintro(benchmark::State& state) {
  WindowWatch watch;
  std::string why_not;
  if (!watch.connect(why_not)) return state.SkipWithError(why_not.c_str());
  double wall_ms = 0, burst_ms = 0, burst_frames = 0, peak_mib = 0;
  ScrollFigures laufschrift;
  int exit_code = -1;
  for (auto _ : state) {
    bench::WatchedProgram program;
    if (!program.start({"klopfintro", {"KLOPF_DISPLAY=window"}, -1, -1, true}, why_not)) {
      return state.SkipWithError(why_not.c_str());
    }
    watch.watch(program);
    Phase phase = Phase::before_animation;
    std::vector<Clock::time_point> animation;  // its frames up to the cleared screen
    Clock::time_point cleared, text_mode;
    watch.on_frame = [&](const WindowWatch::Frame& frame) {
      switch (phase) {
        case Phase::before_animation:
          if (watch.colour_at(probe_x, probe_y) != white) return;
          phase = Phase::animation;
          animation.push_back(frame.at);
          return;
        case Phase::animation:
          if (watch.colour_at(probe_x, probe_y) != black) {
            animation.push_back(frame.at);
            return;
          }
          phase = Phase::cleared;
          cleared = frame.at;
          return;
        case Phase::cleared:
          phase = Phase::back_in_text_mode;
          text_mode = frame.at;
          return;
        case Phase::back_in_text_mode: return;
      }
    };
    const bool played = watch.wait_until([&] { return phase == Phase::back_in_text_mode; }, 60s);
    watch.on_frame = nullptr;
    if (!played || animation.size() < 2) {
      return state.SkipWithError(bench::with_output(program.running() ? "the animation did not end within 60 s"
                                                                      : "klopfintro ended before the text screen",
                                                    program)
                                     .c_str());
    }
    // The Laufschrift runs until a key ends it.
    laufschrift = watch_scrolling(watch, program);
    watch.type(XK_space);
    exit_code = program.finish(10s);
    peak_mib = program.peak_mib();
    if (exit_code != 0) {
      return state.SkipWithError(
          bench::with_output("klopfintro ended with exit code " + std::to_string(exit_code), program).c_str());
    }

    // The falling tone before the burst draws nothing for 9.8 s: the burst
    // is what follows the longest gap.
    std::size_t burst_start = 1;
    for (std::size_t i = 1; i < animation.size(); ++i) {
      if (animation[i] - animation[i - 1] > animation[burst_start] - animation[burst_start - 1]) burst_start = i;
    }
    wall_ms = bench::ms_between(animation.front(), text_mode);
    burst_frames = static_cast<double>(animation.size() - burst_start);
    burst_ms = bench::ms_between(animation[burst_start], cleared);
    state.SetIterationTime(wall_ms / 1000);
  }
  state.counters["wall_ms"] = wall_ms;
  state.counters["burst_frames"] = burst_frames;
  state.counters["burst_ms"] = burst_ms;
  state.counters["laufschrift_cpu_percent"] = laufschrift.cpu_percent;
  state.counters["laufschrift_frames_per_s"] = laufschrift.frames_per_s;
  state.counters["laufschrift_cpu_ms_per_frame"] = laufschrift.cpu_ms_per_frame();
  state.counters["peak_mib"] = peak_mib;
  state.counters["exit_code"] = exit_code;
}
// A peer, started and watched as klopfintro's text screen is.
void watch_scroll_peer(benchmark::State& state, const char* peer) {
  WindowWatch watch;
  std::string why_not;
  if (!watch.connect(why_not)) return state.SkipWithError(why_not.c_str());
  ScrollFigures scrolling;
  for (auto _ : state) {
    bench::WatchedProgram program;
    if (!program.start({peer, {}}, why_not)) return state.SkipWithError(why_not.c_str());
    watch.watch(program);
    if (!watch.wait_until([&] { return !watch.frames().empty(); }, 10s)) {
      return state.SkipWithError(bench::with_output("the peer showed no window within 10 s", program).c_str());
    }
    scrolling = watch_scrolling(watch, program);
    watch.type(XK_space);
    const int exit_code = program.finish(5s);
    if (exit_code != 0 || scrolling.cpu_percent < 0) {
      return state.SkipWithError(
          bench::with_output("the peer ended with exit code " + std::to_string(exit_code), program).c_str());
    }
    state.SetIterationTime(laufschrift_watched.count());
  }
  state.counters["cpu_percent"] = scrolling.cpu_percent;
  state.counters["frames_per_s"] = scrolling.frames_per_s;
  state.counters["cpu_ms_per_frame"] = scrolling.cpu_ms_per_frame();
}

void BM_OnScreenScrollTextPeer(benchmark::State& state) { watch_scroll_peer(state, "klopf_scroll_text_peer"); }
void BM_OnScreenScrollRowsPeer(benchmark::State& state) { watch_scroll_peer(state, "klopf_scroll_rows_peer"); }

const bool registered = bench::register_runs_beside_peers({{"BM_OnScreenScrollRowsPeer", BM_OnScreenScrollRowsPeer},
                                                           {"BM_OnScreenScrollTextPeer", BM_OnScreenScrollTextPeer}},
                                                          "BM_OnScreenKlopfintro", BM_OnScreenKlopfintro);

}  // namespace
