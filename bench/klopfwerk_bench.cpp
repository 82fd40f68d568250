// How long klopfwerk takes to draw its screens on the headless device: one
// menu pass, the first pass with the readout panel, and one readout.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "tempo/menu.h"
#include "tempo/tap_run.h"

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

}  // namespace
