// Every kind of drawing call marks what it wrote, so that the devices, which
// look only at the rows and columns marked since their last look, show the
// whole screen right after each call: the window's picture (scaled into its
// pixels, change by change) and the terminal's shown pixels.
#include <SDL_surface.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/terminal/shown_pixels.h"
#include "devices/window/window_layout.h"
#include "devices/window/window_picture.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "rendering/screen_render.h"
#include "support/still_device.h"

namespace {

using platform::machine;

std::uint32_t packed(platform::Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

// A window's picture, scaled into its pixels change by change.
class WindowView {
 public:
  WindowView() : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888)) {}
  ~WindowView() { SDL_FreeSurface(surface_); }
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  void show() {
    bool all = false;
    const platform::ChangedRegion region = picture_.difference(machine(), false, all);
    picture_.take(machine(), false, &region);
    if (all) layout_ = platform::make_window_layout(width, height, picture_.width(), picture_.height());
    SDL_Rect rects[platform::ChangedRegion::max_boxes];
    picture_.draw(*surface_, layout_, region, all, rects);
  }
  // The colour shown at the centre of source pixel (x, y).
  std::uint32_t at(int x, int y) const {
    const auto* row = static_cast<const std::uint32_t*>(surface_->pixels) +
                      static_cast<std::ptrdiff_t>(layout_.frame_y + layout_.centre_row(y)) * surface_->pitch / 4;
    return row[layout_.frame_x + layout_.centre_column(x)] & 0xFFFFFF;
  }

 private:
  static constexpr int width = 1280, height = 960;
  SDL_Surface* surface_;
  platform::WindowPicture picture_;
  platform::WindowLayout layout_;
};

// Shows each change as the window and the terminal do, and tells the first
// pixel either shows otherwise than the machine's screen. A second window
// looks at every second change only: the looks of the others between
// restart the marks of what was written, so it must then compare the
// written rows whole.
class PicturesDevice : public klopf_test::StillDevice {
 public:
  std::string_view name() const override { return "pictures"; }
  void screen_changed() override {
    if (!machine().graphics_mode) return;
    window_.show();
    terminal_.take(machine().framebuffer);
    late_window_looked_ = changes_++ % 2 == 1;
    if (late_window_looked_) late_window_.show();
  }

  // The first pixel that a picture which looked at the last change shows
  // otherwise than the framebuffer does; empty when all show it exactly.
  std::string first_wrong_pixel() {
    platform::render_framebuffer(machine().framebuffer, expected_);
    for (int y = 0; y < expected_.height; ++y) {
      for (int x = 0; x < expected_.width; ++x) {
        const std::uint32_t want = packed(expected_.at(x, y));
        const char* wrong = window_.at(x, y) != want                               ? "the window"
                            : packed(terminal_.rgb(x, y)) != want                  ? "the terminal"
                            : late_window_looked_ && late_window_.at(x, y) != want ? "the later window"
                                                                                   : nullptr;
        if (wrong) return std::string(wrong) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
    return {};
  }

 private:
  WindowView window_, late_window_;
  platform::ShownPixels terminal_;
  int changes_ = 0;
  bool late_window_looked_ = false;
  platform::RgbImage expected_;
};

// The numbers of the styles the calls below draw with.
constexpr int empty_fill = 0, solid_fill = 1;
constexpr int solid_line = 0, dashed_line = 3, thin = 1, thick = 3;
constexpr int bitmap_font = 0, triplex_font = 1, small_font = 2, horizontal = 0, upwards = 1;
constexpr std::int16_t vga_high = 2;

struct DrawingCall {
  const char* name;
  std::function<void()> draw;
};

// Each call in its own colour and place, so that what it wrote is the only
// change since the devices looked last.
const std::vector<DrawingCall>& drawing_calls() {
  static const std::vector<DrawingCall> calls = {
      {"a solid bar",
       [] {
         setfillstyle(solid_fill, 12);
         bar(99, 94, 206, 201);
       }},
      {"a patterned bar reaching off the screen",
       [] {
         setfillstyle(9, 10);
         bar(600, 400, 700, 520);
       }},
      {"a bar in the background colour",
       [] {
         setfillstyle(empty_fill, 0);
         bar(120, 120, 140, 140);
       }},
      {"a bar3d with its top",
       [] {
         setfillstyle(solid_fill, 5);
         setcolor(14);
         bar3d(300, 200, 360, 260, 15, true);
       }},
      {"a thin rectangle",
       [] {
         setcolor(11);
         rectangle(20, 300, 400, 310);
       }},
      {"a thick rectangle",
       [] {
         setlinestyle(solid_line, 0, thick);
         setcolor(13);
         rectangle(5, 5, 634, 474);
       }},
      {"a shallow diagonal line",
       [] {
         setlinestyle(solid_line, 0, thin);
         setcolor(15);
         line(0, 479, 639, 0);
       }},
      {"a steep dashed line",
       [] {
         setlinestyle(dashed_line, 0, thin);
         setcolor(9);
         line(333, 0, 350, 479);
       }},
      {"a line from off the screen",
       [] {
         setlinestyle(solid_line, 0, thick);
         line(-500, 240, 800, 260);
       }},
      {"a single point",
       [] {
         setlinestyle(solid_line, 0, thin);
         setcolor(2);
         line(77, 77, 77, 77);
       }},
      {"a thin circle",
       [] {
         setcolor(4);
         circle(500, 100, 60);
       }},
      {"a thick circle mostly off the screen",
       [] {
         setlinestyle(solid_line, 0, thick);
         circle(-20, 450, 90);
       }},
      {"stroked text",
       [] {
         settextstyle(triplex_font, horizontal, 4);
         setcolor(14);
         outtextxy(150, 330, "MENÜ");
       }},
      {"upward stroked text",
       [] {
         settextstyle(small_font, upwards, 6);
         setcolor(3);
         outtextxy(620, 300, "Tempo");
       }},
      {"text in the bitmap font",
       [] {
         settextstyle(bitmap_font, horizontal, 2);
         setcolor(1);
         outtextxy(10, 440, "BPM 128");
       }},
      {"text written over graphics",
       [] {
         move_cursor(40, 12);
         write_text("Exakt");
       }},
      {"another background colour", [] { setbkcolor(6); }},
      {"the screen cleared", [] { cleardevice(); }},
  };
  return calls;
}

class DrawingChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    machine().device = &device_;
    std::int16_t driver = VGA, mode = vga_high;
    initgraph(driver, mode, KLOPF_BIN_DIR);
    ASSERT_EQ(graphresult(), 0);
  }
  void TearDown() override {
    closegraph();
    machine().device = nullptr;
  }
  PicturesDevice device_;
};

TEST_F(DrawingChanges, EveryKindOfCallShowsWhole) {
  ASSERT_EQ(device_.first_wrong_pixel(), "") << "after initgraph";
  for (const DrawingCall& call : drawing_calls()) {
    call.draw();
    ASSERT_EQ(device_.first_wrong_pixel(), "") << "after " << call.name;
  }
  // The same calls again over all that: each draws over what is shown.
  for (const DrawingCall& call : drawing_calls()) {
    call.draw();
    ASSERT_EQ(device_.first_wrong_pixel(), "") << "after " << call.name << ", again";
  }
}

}  // namespace
