// klopfwerk as a person meets it in the window, watched from outside on an
// X display (the bench runner starts one; by hand: xvfb-run -s "-screen 0
// 1600x1200x24" klopf_bench --benchmark_filter=OnScreen), with no other
// window on it, and beside it the key-echo peer (key_echo.cpp) typed at the
// same way, run for run. Goals:
//   start-up to the first presented menu frame: < 150 ms, and at most 1.15x
//   a bare SDL2 window's first frame of the same cyan (bare_window_peer.cpp),
//   started run for run before it;
//   a tap's key event to the presented flash box: p99 at most 1.2x the
//   peer's, the taps spaced so that the frame before is older than 1/60 s;
//   peak resident memory in the window: < 40 MiB.
// The menu builds up in frames of its own at 60 per second; its complete
// picture is reported beside the first frame.
#include <signal.h>

#include <cstdint>
#include <optional>
#include <string>

#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include "bench/key_echo_figures.h"
#include "bench/runs.h"
#include "bench/sample_figures.h"
#include "bench/watched_program.h"
#include "bench/window_watch.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;
using bench::WindowWatch;

// The menu's first frame turns the whole screen cyan (its background
// colour); before it, in text mode and as graphics starts, the centre is black.
constexpr int centre_x = 320, centre_y = 240;
constexpr std::uint32_t cyan = 0x00AAAA;
// With no frame for this long the program is waiting for a key.
constexpr auto settled = 300ms;
// The flash box, bar3d (100, 100, 200, 200) with its depth of 5, and a pixel
// of rounding.
constexpr int flash_left = 99, flash_top = 94, flash_right = 206, flash_bottom = 201;
constexpr int exakt_taps = 245;
// A tap that redraws the flash box as it was (the same pattern and colour
// again, or again one showing only the background: the empty pattern or
// colour 0) changes nothing and brings no frame; 6 of Exakt's 245 do.
constexpr auto no_frame_after = 250ms;

const bench::ProgramStart klopfwerk_in_window{"klopfwerk", {"KLOPF_DISPLAY=window"}};
const bench::ProgramStart key_echo_peer{"klopf_key_echo", {}};
const bench::ProgramStart bare_window_peer{"klopf_bare_window_peer", {}};

// Starts klopfwerk (or the bare window) and waits until its menu has started
// (`menu_started`: the first cyan frame) and finished drawing. False with
// the reason.
bool start_to_menu(WindowWatch& watch, bench::WatchedProgram& program, const bench::ProgramStart& how,
                   std::optional<Clock::time_point>& menu_started, std::string& why_not) {
  if (!program.start(how, why_not)) return false;
  watch.watch(program);
  menu_started.reset();
  watch.on_frame = [&](const WindowWatch::Frame& frame) {
    if (!menu_started && watch.colour_at(centre_x, centre_y) == cyan) menu_started = frame.at;
  };
  const bool drawn =
      watch.wait_until([&] { return menu_started.has_value(); }, 10s) && watch.wait_for_quiet(settled, 10s);
  watch.on_frame = nullptr;
  if (!drawn) {
    why_not = bench::with_output(
        program.running() ? "no menu in the window within 10 s" : how.program + " ended before its menu", program);
  }
  return drawn;
}

void BM_OnScreenKlopfwerkStartUp(benchmark::State& state) {
  WindowWatch watch;
  std::string why_not;
  if (!watch.connect(why_not)) return state.SkipWithError(why_not.c_str());
  double window_ms = 0, first_frame_ms = 0, complete_ms = 0, menu_frames = 0, frames_before_menu = 0;
  for (auto _ : state) {
    bench::WatchedProgram program;
    std::optional<Clock::time_point> menu_started;
    if (!start_to_menu(watch, program, klopfwerk_in_window, menu_started, why_not)) {
      return state.SkipWithError(why_not.c_str());
    }
    window_ms = bench::ms_between(program.started_at(), watch.window_shown_at());
    first_frame_ms = bench::ms_between(program.started_at(), *menu_started);
    complete_ms = bench::ms_between(program.started_at(), watch.frames().back().at);
    menu_frames = 0;
    for (const WindowWatch::Frame& frame : watch.frames()) menu_frames += frame.at >= *menu_started;
    frames_before_menu = static_cast<double>(watch.frames().size()) - menu_frames;
    state.SetIterationTime(first_frame_ms / 1000);
    program.send_signal(SIGTERM);  // a break: the quickest way out
    program.finish(5s);
  }
  state.counters["window_shown_ms"] = window_ms;
  state.counters["first_menu_frame_ms"] = first_frame_ms;
  state.counters["menu_complete_ms"] = complete_ms;
  state.counters["menu_frames"] = menu_frames;
  state.counters["frames_before_menu"] = frames_before_menu;
}

// The bare window, started and watched as klopfwerk is.
void BM_OnScreenBareWindowPeer(benchmark::State& state) {
  WindowWatch watch;
  std::string why_not;
  if (!watch.connect(why_not)) return state.SkipWithError(why_not.c_str());
  double first_frame_ms = 0;
  for (auto _ : state) {
    bench::WatchedProgram program;
    std::optional<Clock::time_point> filled;
    if (!start_to_menu(watch, program, bare_window_peer, filled, why_not)) {
      return state.SkipWithError(why_not.c_str());
    }
    first_frame_ms = bench::ms_between(program.started_at(), *filled);
    state.SetIterationTime(first_frame_ms / 1000);
    program.send_signal(SIGTERM);
    program.finish(5s);
  }
  state.counters["first_frame_ms"] = first_frame_ms;
}

const bool start_up_registered = bench::register_runs_beside_peer(
    "BM_OnScreenBareWindowPeer", BM_OnScreenBareWindowPeer, "BM_OnScreenKlopfwerkStartUp", BM_OnScreenKlopfwerkStartUp);

bool inside_flash_box(const WindowWatch::Frame& frame) {
  return frame.left >= flash_left && frame.top >= flash_top && frame.right <= flash_right &&
         frame.bottom <= flash_bottom;
}

struct Taps {
  std::vector<double> latencies;
  int unchanged = 0, elsewhere = 0;
};

// `count` taps of the key A, 20 to 34 ms after the frame before (so frames
// come at odd moments of the display's cycle), each from the key's press to
// the first frame after it.
Taps tap(WindowWatch& watch, bench::WatchedProgram& program, int count) {
  Taps taps;
  std::uint32_t jitter = 12345;
  for (int i = 0; i < count && program.running(); ++i) {
    const std::size_t frames_before = watch.frames().size();
    const Clock::time_point struck = watch.type(XK_a);
    if (watch.wait_until([&] { return watch.frames().size() > frames_before; }, no_frame_after)) {
      const WindowWatch::Frame& flash = watch.frames()[frames_before];
      taps.latencies.push_back(bench::ms_between(struck, flash.at));
      taps.elsewhere += !inside_flash_box(flash);
    } else {
      ++taps.unchanged;
    }
    jitter = jitter * 1103515245u + 12345u;
    watch.wait_for(std::chrono::milliseconds(20 + (jitter >> 16) % 15));
  }
  return taps;
}

void report(benchmark::State& state, const Taps& taps) {
  state.counters["taps_shown"] = static_cast<double>(taps.latencies.size());
  state.counters["taps_unchanged"] = taps.unchanged;
  state.counters["frames_elsewhere"] = taps.elsewhere;
  state.counters["p50_ms"] = bench::percentile(taps.latencies, 0.50);
  state.counters["p99_ms"] = bench::percentile(taps.latencies, 0.99);
  state.counters["max_ms"] = bench::percentile(taps.latencies, 1.0);
}

// A whole Exakt run of 245 taps, then "5" and the farewell: the latency of
// every tap, and the program's peak memory over the whole run.
void BM_OnScreenKlopfwerkTapToFlash(benchmark::State& state) {
  WindowWatch watch;
  std::string why_not;
  if (!watch.connect(why_not)) return state.SkipWithError(why_not.c_str());
  Taps taps;
  int exit_code = -1;
  double peak_mib = 0;
  for (auto _ : state) {
    bench::WatchedProgram program;
    bench::ProgramStart how = klopfwerk_in_window;
    how.measure_memory = true;
    std::optional<Clock::time_point> menu_started;
    if (!start_to_menu(watch, program, how, menu_started, why_not)) return state.SkipWithError(why_not.c_str());
    watch.type(XK_3);  // Exakt: its prompt box, then the taps
    if (!watch.wait_for_quiet(settled, 10s)) {
      return state.SkipWithError(bench::with_output("no prompt box after the key 3", program).c_str());
    }
    const Clock::time_point started = Clock::now();
    taps = tap(watch, program, exakt_taps);
    state.SetIterationTime(bench::ms_between(started, Clock::now()) / 1000);
    // The readout, then the menu pass; "5" leaves for the farewell.
    watch.wait_for_quiet(settled, 10s);
    watch.type(XK_5);
    exit_code = program.finish(15s);
    peak_mib = program.peak_mib();
    if (exit_code != 0) {
      return state.SkipWithError(
          bench::with_output("klopfwerk ended with exit code " + std::to_string(exit_code), program).c_str());
    }
  }
  report(state, taps);
  state.counters["peak_mib"] = peak_mib;
  state.counters["exit_code"] = exit_code;
}

// The peer typed at as klopfwerk is, and its own figures (from the event
// taken to the box presented) as it prints them.
void BM_OnScreenKeyEchoPeer(benchmark::State& state) {
  WindowWatch watch;
  std::string why_not;
  if (!watch.connect(why_not)) return state.SkipWithError(why_not.c_str());
  Taps taps;
  bench::KeyEchoFigures own;
  for (auto _ : state) {
    bench::WatchedProgram program;
    if (!program.start(key_echo_peer, why_not)) return state.SkipWithError(why_not.c_str());
    watch.watch(program);
    if (!watch.wait_until([&] { return !watch.frames().empty(); }, 10s) || !watch.wait_for_quiet(settled, 10s)) {
      return state.SkipWithError(bench::with_output("the peer showed no window within 10 s", program).c_str());
    }
    const Clock::time_point started = Clock::now();
    taps = tap(watch, program, exakt_taps);
    state.SetIterationTime(bench::ms_between(started, Clock::now()) / 1000);
    watch.type(XK_Escape);
    const int exit_code = program.finish(5s);
    if (exit_code != 0 || !bench::read_key_echo_figures(program.output(), own)) {
      return state.SkipWithError(
          bench::with_output("the peer ended with exit code " + std::to_string(exit_code), program).c_str());
    }
  }
  report(state, taps);
  state.counters["own_p50_ms"] = own.p50_ms;
  state.counters["own_p99_ms"] = own.p99_ms;
  state.counters["own_max_ms"] = own.max_ms;
}

const bool taps_registered = bench::register_runs_beside_peer(
    "BM_OnScreenKeyEchoPeer", BM_OnScreenKeyEchoPeer, "BM_OnScreenKlopfwerkTapToFlash", BM_OnScreenKlopfwerkTapToFlash);

}  // namespace
