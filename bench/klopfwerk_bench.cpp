// How long klopfwerk takes to draw its screens on the headless device: one
// menu pass, the first pass with the readout panel, one readout, and one
// tap's flash box beside the text mirror's share of it (goal: the mirror's
// share under 2 % of the tap's drawing).
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "tempo/menu.h"
#include "tempo/tap_run.h"
#include "text_mirror/text_mirror.h"

namespace {

// Enters graphics mode once for the whole benchmark binary, with the data
// files of the build, as the program's start-up leaves it.
bool enter_graphics_once() {
  static bool entered = [] {
    setenv("KLOPF_DISPLAY", "headless", 1);
    static char program_name[] = "klopf_bench";
    static char* arguments[] = {program_name, nullptr};
    start_platform(1, arguments);
    std::int16_t driver = VGA, mode = 2;
    initgraph(driver, mode, KLOPF_BIN_DIR);
    settextjustify(1, 2);
    if (graphresult() != grOk) return false;
    // The stroked fonts must load, or the texts would be drawn in the bitmap font.
    for (int font : {1, 3}) settextstyle(font, 0, 1);
    return graphresult() == grOk;
  }();
  return entered;
}

void BM_MenuPass(benchmark::State& state) {
  if (!enter_graphics_once()) return state.SkipWithError("graphics start-up failed");
  for (auto _ : state) draw_menu_screen();
}
BENCHMARK(BM_MenuPass)->Unit(benchmark::kMicrosecond);

void BM_FirstMenuPassWithPanel(benchmark::State& state) {
  if (!enter_graphics_once()) return state.SkipWithError("graphics start-up failed");
  for (auto _ : state) {
    draw_menu_screen();
    draw_readout_panel();
  }
}
BENCHMARK(BM_FirstMenuPassWithPanel)->Unit(benchmark::kMicrosecond);

void BM_Readout(benchmark::State& state) {
  if (!enter_graphics_once()) return state.SkipWithError("graphics start-up failed");
  draw_menu_screen();
  draw_readout_panel();
  tap_run.tap_count = 245;  // the widest numbers: "14760" and "0"
  tap_run.seconds_count = 1;
  for (auto _ : state) show_readout();
}
BENCHMARK(BM_Readout)->Unit(benchmark::kMicrosecond);

// The screen of a FIX run as the taps find it: menu, panel and prompt, each
// text in the mirror.
void draw_fix_run_screen() {
  draw_menu_screen();
  draw_readout_panel();
  setfillstyle(1, 13);
  bar3d(30, 30, 300, 450, 7, true);
  settextstyle(1, 0, 3);
  outtextxy(127, 67, "Start mit Taste!");
}

// A tap's drawing: the flash box in one of the patterns and colours it takes.
void BM_TapDrawing(benchmark::State& state) {
  if (!enter_graphics_once()) return state.SkipWithError("graphics start-up failed");
  draw_fix_run_screen();
  int tap = 0;
  for (auto _ : state) {
    setfillstyle(tap % 11, tap % 14);
    bar3d(100, 100, 200, 200, 5, true);
    ++tap;
  }
}
BENCHMARK(BM_TapDrawing)->Unit(benchmark::kNanosecond);

// What the text mirror does of a tap, alone: the box filled over its texts,
// the look for changes after the drawing call, and the settling when the
// program waits for the next tap.
void BM_TapTextMirror(benchmark::State& state) {
  if (!enter_graphics_once()) return state.SkipWithError("graphics start-up failed");
  draw_fix_run_screen();
  platform::TextMirror& mirror = platform::text_mirror();
  for (auto _ : state) {
    mirror.area_filled(100, 100, 200, 200);
    mirror.refresh();
    mirror.settle();
  }
}
BENCHMARK(BM_TapTextMirror)->Unit(benchmark::kNanosecond);

}  // namespace
