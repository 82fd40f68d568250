// Speed of the graphics layer's drawing paths. Goals: a full-screen solid
// bar within 1.5x of a plain memset of the same bytes (and of SDL's fill of
// an 8-bit surface); a patterned bar within 2x of the solid one. Compare
// runs made with --benchmark_enable_random_interleaving=true: whichever
// benchmark runs first otherwise pays for the processor's warm-up.
#include <SDL.h>

#include <cstring>

#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "platform/graphics_surface.h"

namespace {

bool start_vga() {
  platform::machine().adapter = VGA;
  std::int16_t driver = VGA, mode = 2;
  initgraph(driver, mode, KLOPF_BIN_DIR);
  return graphresult() == grOk;
}

void BM_SolidBar(benchmark::State& state) {
  if (!start_vga()) return state.SkipWithError("no driver file in " KLOPF_BIN_DIR);
  setfillstyle(1, 14);
  for (auto _ : state) {
    bar(0, 0, 639, 479);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_SolidBar);

void BM_MemsetOfTheSameBytes(benchmark::State& state) {
  std::uint8_t* pixels = platform::machine().framebuffer.pixels;
  for (auto _ : state) {
    std::memset(pixels, 14, 640 * 480);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_MemsetOfTheSameBytes);

void BM_SdlFillRectOn8BitSurface(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 8, SDL_PIXELFORMAT_INDEX8);
  if (!surface) return state.SkipWithError(SDL_GetError());
  for (auto _ : state) {
    SDL_FillRect(surface, nullptr, 14);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(surface);
  state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_SdlFillRectOn8BitSurface);

void BM_PatternedBar(benchmark::State& state) {
  if (!start_vga()) return state.SkipWithError("no driver file in " KLOPF_BIN_DIR);
  setfillstyle(4, 7);
  for (auto _ : state) {
    bar(0, 0, 639, 479);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_PatternedBar);

// The largest circle of the intro's burst, reaching past all four edges.
void BM_CircleRadius438(benchmark::State& state) {
  if (!start_vga()) return state.SkipWithError("no driver file in " KLOPF_BIN_DIR);
  setlinestyle(0, 0, 1);
  for (auto _ : state) {
    circle(350, 200, 438);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CircleRadius438);

void BM_MenuTitleTriplex8(benchmark::State& state) {
  if (!start_vga()) return state.SkipWithError("no driver file in " KLOPF_BIN_DIR);
  settextjustify(1, 2);
  settextstyle(1, 0, 8);
  if (graphresult() != grOk) return state.SkipWithError("TRIPLEX.CHR not found");
  for (auto _ : state) {
    outtextxy(135, 25, "MEN\x9A");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MenuTitleTriplex8);

}  // namespace
