// klopfintro in the window, watched from outside on an X display, with
// sound through SDL's disk audio driver when the runner asks for it
// (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null plays in real time into
// nothing). Figures:
//   the title animation's wall time, from the first sweep's first frame to
//   the text screen: its 290 pauses are 15.5 s, and the burst's circles are
//   drawn at the frame rate, one frame each, without pauses: 15.5 s + 74
//   frames at 60 Hz, plus at most the pauses' 31 ms;
//   the burst's length: about 74 frames, 74/60 s from its first circle to
//   the cleared screen;
//   peak resident memory in the window: < 40 MiB.
#include <cstdint>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include "bench/sample_figures.h"
#include "bench/sticky_failure.h"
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

enum class Phase { before_animation, animation, cleared, back_in_text_mode };

void BM_OnScreenKlopfintro(benchmark::State& state) {
  static bench::StickyFailure failure;
  if (failure.failed_before(state)) return;
  WindowWatch watch;
  std::string why_not;
  if (!watch.connect(why_not)) return failure.fail(state, why_not);
  double wall_ms = 0, burst_ms = 0, burst_frames = 0, peak_mib = 0;
  int exit_code = -1;
  for (auto _ : state) {
    bench::WatchedProgram program;
    if (!program.start({"klopfintro", {"KLOPF_DISPLAY=window"}, -1, -1, true}, why_not)) {
      failure.fail(state, why_not);
      break;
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
      failure.fail(state, program.running() ? "the animation did not end within 60 s"
                                            : "klopfintro ended before the text screen");
      break;
    }
    // The Laufschrift runs a while; any key ends it.
    watch.wait_for(500ms);
    watch.type(XK_space);
    exit_code = program.finish(10s);
    peak_mib = program.peak_mib();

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
  state.counters["peak_mib"] = peak_mib;
  state.counters["exit_code"] = exit_code;
}
BENCHMARK(BM_OnScreenKlopfintro)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
