// What the window's scaling costs for a change: klopfwerk's flash box (the
// answer to a key) and the whole picture drawn into window pixels, at twice
// the picture (whole multiples), full screen on a 1366x768 laptop (sharp:
// 1024x768) and on it with KLOPF_SCALE=whole (640x480). The drawing is the
// device's part of a key's frame; the goal is that sharp scaling adds little
// to it beside the whole multiples.
#include <SDL_surface.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "devices/window/window_layout.h"
#include "devices/window/window_picture.h"
#include "graphics/rasterizer.h"
#include "machine/machine.h"

namespace {

using platform::WindowScaling;

struct Size {
  int width, height;
  WindowScaling scaling;
};
constexpr Size sizes[] = {
    {1280, 960, WindowScaling::sharp},
    {1366, 768, WindowScaling::sharp},
    {1366, 768, WindowScaling::whole},
};

void draw_change(benchmark::State& state, bool whole_picture) {
  const Size size = sizes[state.range(0)];
  auto machine = std::make_unique<platform::Machine>();
  machine->graphics_mode = true;
  platform::WindowPicture picture;
  picture.take(*machine, false);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_XRGB8888);
  const platform::WindowLayout layout =
      platform::make_window_layout(size.width, size.height, picture.width(), picture.height(), size.scaling);
  SDL_Rect rects[platform::ChangedRegion::max_boxes];
  picture.draw(*surface, layout, {}, true, rects);
  // klopfwerk's flash box, in a new colour each time.
  constexpr platform::FillPattern solid{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  unsigned n = 0;
  for (auto _ : state) {
    platform::raster::bar(machine->framebuffer, 99, 94, 206, 201, solid, static_cast<std::uint8_t>(n++ % 15 + 1));
    bool all = false;
    const platform::ChangedRegion region = picture.difference(*machine, false, all);
    picture.take(*machine, false, &region);
    benchmark::DoNotOptimize(picture.draw(*surface, layout, region, whole_picture, rects));
  }
  SDL_FreeSurface(surface);
  state.SetLabel(std::to_string(layout.frame_width) + "x" + std::to_string(layout.frame_height) +
                 (size.scaling == WindowScaling::whole ? " whole" : " sharp"));
}

// Larger than the processor's caches: written over between two keys, as the
// other processes of a busy machine do while the program waits for a key.
class CacheFlusher {
 public:
  void flush() {
    for (std::size_t i = 0; i < bytes_.size(); i += line_bytes) bytes_[i] = static_cast<unsigned char>(bytes_[i] + 1);
    benchmark::ClobberMemory();
  }

 private:
  static constexpr std::size_t line_bytes = 64;
  std::vector<unsigned char> bytes_ = std::vector<unsigned char>(std::size_t{96} << 20);
};

// A key's frame as the device does it after a wait, at twice the picture:
// the flash box drawn, then (timed) the change found, taken and scaled into
// the window's pixels, with the caches holding none of the pictures.
void BM_FlashBoxFrameCold(benchmark::State& state) {
  auto machine = std::make_unique<platform::Machine>();
  machine->graphics_mode = true;
  platform::WindowPicture picture;
  picture.take(*machine, false);
  const Size size = sizes[0];
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_XRGB8888);
  const platform::WindowLayout layout =
      platform::make_window_layout(size.width, size.height, picture.width(), picture.height(), size.scaling);
  SDL_Rect rects[platform::ChangedRegion::max_boxes];
  picture.draw(*surface, layout, {}, true, rects);
  constexpr platform::FillPattern solid{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  CacheFlusher flusher;
  unsigned n = 0;
  for (auto _ : state) {
    flusher.flush();
    platform::raster::bar(machine->framebuffer, 99, 94, 206, 201, solid, static_cast<std::uint8_t>(n++ % 15 + 1));
    const auto start = std::chrono::steady_clock::now();
    bool all = false;
    const platform::ChangedRegion region = picture.difference(*machine, false, all);
    picture.take(*machine, false, &region);
    benchmark::DoNotOptimize(picture.draw(*surface, layout, region, false, rects));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_FlashBoxFrameCold)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ScaledFlashBox(benchmark::State& state) { draw_change(state, false); }
void BM_ScaledWholePicture(benchmark::State& state) { draw_change(state, true); }
BENCHMARK(BM_ScaledFlashBox)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledWholePicture)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
