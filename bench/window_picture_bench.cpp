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

// klopfwerk's graphics screen shown in a window of one size, and its flash
// box (the answer to a key) drawn again in a new colour each time and shown
// as the device shows a key's frame: the change found, taken and scaled.
class FlashBoxScene {
 public:
  explicit FlashBoxScene(const Size& size)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_XRGB8888)) {
    machine_->graphics_mode = true;
    picture_.take(*machine_, false);
    layout_ = platform::make_window_layout(size.width, size.height, picture_.width(), picture_.height(), size.scaling);
    picture_.draw(*surface_, layout_, {}, true, rects_);
  }
  ~FlashBoxScene() { SDL_FreeSurface(surface_); }
  FlashBoxScene(const FlashBoxScene&) = delete;
  FlashBoxScene& operator=(const FlashBoxScene&) = delete;

  void draw_box() {
    constexpr platform::FillPattern solid{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    platform::raster::bar(machine_->framebuffer, 99, 94, 206, 201, solid, static_cast<std::uint8_t>(n_++ % 15 + 1));
  }
  void show_change(bool whole_picture) {
    bool all = false;
    const platform::ChangedRegion region = picture_.difference(*machine_, false, all);
    picture_.take(*machine_, false, &region);
    benchmark::DoNotOptimize(picture_.draw(*surface_, layout_, region, whole_picture, rects_));
  }
  const platform::WindowLayout& layout() const { return layout_; }

 private:
  std::unique_ptr<platform::Machine> machine_ = std::make_unique<platform::Machine>();
  platform::WindowPicture picture_;
  SDL_Surface* surface_;
  platform::WindowLayout layout_;
  SDL_Rect rects_[platform::ChangedRegion::max_boxes];
  unsigned n_ = 0;
};

void draw_change(benchmark::State& state, bool whole_picture) {
  const Size size = sizes[state.range(0)];
  FlashBoxScene scene(size);
  for (auto _ : state) {
    scene.draw_box();
    scene.show_change(whole_picture);
  }
  state.SetLabel(std::to_string(scene.layout().frame_width) + "x" + std::to_string(scene.layout().frame_height) +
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
  FlashBoxScene scene(sizes[0]);
  CacheFlusher flusher;
  for (auto _ : state) {
    flusher.flush();
    scene.draw_box();
    const auto start = std::chrono::steady_clock::now();
    scene.show_change(false);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_FlashBoxFrameCold)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ScaledFlashBox(benchmark::State& state) { draw_change(state, false); }
void BM_ScaledWholePicture(benchmark::State& state) { draw_change(state, true); }
BENCHMARK(BM_ScaledFlashBox)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledWholePicture)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
