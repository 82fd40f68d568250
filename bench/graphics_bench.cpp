// Speed of the graphics layer's drawing paths, each beside a peer doing the
// same work: a full-screen solid bar beside a plain memset of the same
// bytes and pixman's 8-bit fill (goals: within 1.5x of each); a patterned
// bar within 2x of the solid one; 1000 random thin lines beside SDL2_gfx's
// lineColor on a 32-bit surface (goal: at most 1.0x), thick lines, the
// burst's largest circle and the menu's title beside SDL2_gfx and SDL2_ttf
// (no goal; the figures say where the layer stands). Compare runs made with
// --benchmark_enable_random_interleaving=true: whichever benchmark runs
// first otherwise pays for the processor's warm-up.
#include <SDL.h>
#include <SDL_ttf.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include <SDL2_gfxPrimitives.h>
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

// pixman's fill of an 8-bit image of the same size, the fill peer.
void BM_PixmanFill8Bit(benchmark::State& state) {
  constexpr int width = 640, height = 480;
  std::vector<std::uint32_t> bits(width * height / sizeof(std::uint32_t));
  for (auto _ : state) {
    pixman_fill(bits.data(), width / static_cast<int>(sizeof(std::uint32_t)), 8, 0, 0, width, height, 14);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_PixmanFill8Bit);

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

// The peers' surface: 640x480 at 32 bits, drawn on by SDL's software renderer.
class PeerSurface {
 public:
  PeerSurface()
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_XRGB8888)),
        renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {}
  ~PeerSurface() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  PeerSurface(const PeerSurface&) = delete;
  PeerSurface& operator=(const PeerSurface&) = delete;
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  SDL_Surface* surface_;
  SDL_Renderer* renderer_;
};

constexpr Uint32 peer_white = 0xFFFFFFFF;
constexpr int random_lines = 1000;

struct Segment {
  Sint16 x1, y1, x2, y2;
};

// The same 1000 lines for every benchmark, end points anywhere on the screen.
const std::vector<Segment>& segments() {
  static const std::vector<Segment> lines = [] {
    std::mt19937 random(1000);
    std::uniform_int_distribution<int> x(0, 639), y(0, 479);
    std::vector<Segment> made;
    for (int i = 0; i < random_lines; ++i) {
      made.push_back({static_cast<Sint16>(x(random)), static_cast<Sint16>(y(random)), static_cast<Sint16>(x(random)),
                      static_cast<Sint16>(y(random))});
    }
    return made;
  }();
  return lines;
}

void lines_of_thickness(benchmark::State& state, int thickness) {
  if (!start_vga()) return state.SkipWithError("no driver file in " KLOPF_BIN_DIR);
  setcolor(15);
  setlinestyle(0, 0, thickness);
  for (auto _ : state) {
    for (const Segment& s : segments()) line(s.x1, s.y1, s.x2, s.y2);
    benchmark::ClobberMemory();
  }
}
void BM_ThinLines1000(benchmark::State& state) { lines_of_thickness(state, 1); }
void BM_ThickLines1000(benchmark::State& state) { lines_of_thickness(state, 3); }
BENCHMARK(BM_ThinLines1000);
BENCHMARK(BM_ThickLines1000);

void BM_Sdl2GfxThinLines1000(benchmark::State& state) {
  PeerSurface peer;
  if (!peer.renderer()) return state.SkipWithError(SDL_GetError());
  for (auto _ : state) {
    for (const Segment& s : segments()) lineColor(peer.renderer(), s.x1, s.y1, s.x2, s.y2, peer_white);
    SDL_RenderFlush(peer.renderer());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Sdl2GfxThinLines1000);

void BM_Sdl2GfxThickLines1000(benchmark::State& state) {
  PeerSurface peer;
  if (!peer.renderer()) return state.SkipWithError(SDL_GetError());
  for (auto _ : state) {
    for (const Segment& s : segments()) thickLineColor(peer.renderer(), s.x1, s.y1, s.x2, s.y2, 3, peer_white);
    SDL_RenderFlush(peer.renderer());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Sdl2GfxThickLines1000);

void BM_Sdl2GfxCircleRadius438(benchmark::State& state) {
  PeerSurface peer;
  if (!peer.renderer()) return state.SkipWithError(SDL_GetError());
  for (auto _ : state) {
    circleColor(peer.renderer(), 350, 200, 438, peer_white);
    SDL_RenderFlush(peer.renderer());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Sdl2GfxCircleRadius438);

// The menu's title in DejaVu Serif at a size of about the same height
// (64 points: capitals some 46 pixels high, as triplex at size 8 draws
// them), rendered and put on an 8-bit screen.
void BM_Sdl2TtfMenuTitle(benchmark::State& state) {
  constexpr const char* font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  constexpr int points = 64;
  if (TTF_Init() != 0) return state.SkipWithError(TTF_GetError());
  TTF_Font* font = TTF_OpenFont(font_file, points);
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 8, SDL_PIXELFORMAT_INDEX8);
  if (!font || !screen) {
    if (font) TTF_CloseFont(font);
    TTF_Quit();
    return state.SkipWithError("DejaVu Serif (fonts-dejavu-core) or the screen is missing");
  }
  SDL_Rect at{70, 25, 0, 0};
  for (auto _ : state) {
    SDL_Surface* text = TTF_RenderUTF8_Solid(font, "MEN\xC3\x9C", SDL_Color{255, 255, 255, 255});
    SDL_BlitSurface(text, nullptr, screen, &at);
    SDL_FreeSurface(text);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(screen);
  TTF_CloseFont(font);
  TTF_Quit();
}
BENCHMARK(BM_Sdl2TtfMenuTitle);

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
