// What the window sends for a change: only what shows differently, as a few
// boxes where they move fewer pixels than one, and drawn so that the window
// ends up showing exactly the machine's screen.
#include "devices/window/window_picture.h"

#include <SDL_surface.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "graphics/rasterizer.h"
#include "rendering/screen_render.h"

namespace {

using platform::ChangedRegion;
using platform::Framebuffer;
using platform::Machine;
using platform::PixelBox;
using platform::RgbImage;
using platform::WindowLayout;
using platform::WindowPicture;
namespace raster = platform::raster;

constexpr int cyan = 3;

struct Surface {
  SDL_Surface* surface;
  explicit Surface(int width, int height)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888)) {}
  ~Surface() { SDL_FreeSurface(surface); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  std::uint32_t at(int x, int y) const {
    return static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xFFFFFF;
  }
};

std::uint32_t packed(platform::Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

std::unique_ptr<Machine> graphics_machine() {
  auto machine = std::make_unique<Machine>();
  machine->graphics_mode = true;
  return machine;
}

// Whether every pixel that shows differently between the two lies in a box.
::testing::AssertionResult covers_every_change(const ChangedRegion& region, const Framebuffer& before,
                                               const Framebuffer& after) {
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      if (packed(before.rgb_of(before.at(x, y))) == packed(after.rgb_of(after.at(x, y)))) continue;
      bool inside = false;
      for (const PixelBox& box : region) inside |= x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
      if (!inside) return ::testing::AssertionFailure() << "(" << x << ", " << y << ") changed outside the boxes";
    }
  }
  return ::testing::AssertionSuccess();
}

// Draws each change as the window does (only the boxes) and compares the
// result with the whole screen drawn at once.
class Presenter {
 public:
  Presenter(WindowPicture& picture, int width, int height)
      : picture_(picture),
        surface_(width, height),
        layout_(platform::make_window_layout(width, height, picture.width(), picture.height())) {
    SDL_Rect rects[ChangedRegion::max_boxes];
    picture_.draw(*surface_.surface, layout_, {}, true, rects);
  }
  ChangedRegion present(const Machine& machine, bool cursor_on) {
    bool all = false;
    const ChangedRegion region = picture_.difference(machine, cursor_on, all);
    EXPECT_FALSE(all);
    picture_.take(machine, cursor_on, &region);
    SDL_Rect rects[ChangedRegion::max_boxes];
    picture_.draw(*surface_.surface, layout_, region, false, rects);
    return region;
  }
  void blink(bool cursor_on) {
    SDL_Rect rects[ChangedRegion::max_boxes];
    picture_.draw(*surface_.surface, layout_, picture_.blink(cursor_on), false, rects);
  }
  // Whether the window, drawn change by change, shows every pixel as the
  // picture drawn whole would, blends included.
  ::testing::AssertionResult same_as_drawn_whole() const {
    Surface whole(surface_.surface->w, surface_.surface->h);
    SDL_Rect rects[ChangedRegion::max_boxes];
    picture_.draw(*whole.surface, layout_, {}, true, rects);
    for (int y = 0; y < whole.surface->h; ++y) {
      for (int x = 0; x < whole.surface->w; ++x) {
        if (whole.at(x, y) != surface_.at(x, y)) {
          return ::testing::AssertionFailure() << "window pixel (" << x << ", " << y << ")";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  // The window pixel at the centre of source pixel (x, y).
  std::uint32_t shown_at(int x, int y) const {
    return surface_.at(layout_.frame_x + layout_.centre_column(x), layout_.frame_y + layout_.centre_row(y));
  }

 private:
  WindowPicture& picture_;
  Surface surface_;
  WindowLayout layout_;
};

TEST(WindowPicture, AnOutlineIsSentAsItsEdgesNotItsInterior) {
  auto machine = graphics_machine();
  WindowPicture picture;
  picture.take(*machine, false);
  auto before = std::make_unique<Framebuffer>(machine->framebuffer);
  raster::rectangle(machine->framebuffer, 100, 150, 545, 329, {15, 0xFFFF, false});
  bool all = false;
  const ChangedRegion region = picture.difference(*machine, false, all);
  ASSERT_FALSE(all);
  EXPECT_TRUE(covers_every_change(region, *before, machine->framebuffer));
  EXPECT_EQ(region.count, 4);
  long long pixels = 0;
  for (const PixelBox& box : region) pixels += box.area();
  EXPECT_EQ(pixels, 2 * 446 + 2 * 178);
}

TEST(WindowPicture, ChangesCloseTogetherAreSentAsOneBox) {
  auto machine = graphics_machine();
  WindowPicture picture;
  picture.take(*machine, false);
  raster::bar(machine->framebuffer, 10, 10, 20, 20, *platform::fill_pattern(1), 14);
  raster::bar(machine->framebuffer, 24, 10, 30, 20, *platform::fill_pattern(1), 14);
  bool all = false;
  const ChangedRegion region = picture.difference(*machine, false, all);
  ASSERT_EQ(region.count, 1);
  EXPECT_EQ(region.boxes[0].left, 10);
  EXPECT_EQ(region.boxes[0].right, 30);
}

TEST(WindowPicture, AChangeOfIndicesThatShowTheSameColourIsNoChange) {
  auto machine = graphics_machine();
  machine->framebuffer.background = cyan;
  WindowPicture picture;
  picture.take(*machine, false);
  // Over the cyan background, colour 3 (cyan) and colour 0 look the same.
  raster::bar(machine->framebuffer, 0, 0, 639, 479, *platform::fill_pattern(1), cyan);
  bool all = false;
  EXPECT_TRUE(picture.difference(*machine, false, all).empty());
  EXPECT_FALSE(all);
  // A new background shows now where colour 0 was, that is nowhere.
  machine->framebuffer.background = 1;
  EXPECT_TRUE(picture.difference(*machine, false, all).empty());
  // Colour 3 shown as another colour changes every pixel.
  machine->framebuffer.mode_palette[cyan] = 5;
  const ChangedRegion region = picture.difference(*machine, false, all);
  ASSERT_EQ(region.count, 1);
  EXPECT_EQ(region.boxes[0].area(), 640 * 480);
}

TEST(WindowPicture, OnlyTheChangedCellsOfTheTextScreen) {
  auto machine = std::make_unique<Machine>();
  WindowPicture picture;
  picture.take(*machine, false);
  bool all = false;
  machine->text.cell(5, 3) = {'A', 0x1E};
  machine->text.cell(70, 20) = {'B', 0x07};
  // A blank that only changes its foreground looks as it did.
  machine->text.cell(40, 10) = {' ', 0x0C};
  const ChangedRegion region = picture.difference(*machine, false, all);
  ASSERT_EQ(region.count, 2);
  EXPECT_EQ(region.boxes[0].left, 4 * 8);
  EXPECT_EQ(region.boxes[0].top, 2 * 16);
  EXPECT_EQ(region.boxes[0].area(), 8 * 16);
  EXPECT_EQ(region.boxes[1].area(), 8 * 16);
  picture.take(*machine, false);
  // The cursor's blink is its cell.
  machine->text.column = 12;
  machine->text.row = 7;
  picture.take(*machine, false);
  const ChangedRegion blink = picture.blink(true);
  ASSERT_EQ(blink.count, 1);
  EXPECT_EQ(blink.boxes[0].left, 11 * 8);
  EXPECT_EQ(blink.boxes[0].top, 6 * 16);
  EXPECT_EQ(blink.boxes[0].area(), 8 * 16);
  // Under the cursor a blank in another foreground looks different: the
  // cursor has that colour.
  machine->text.cell(12, 7) = {' ', 0x0E};
  const ChangedRegion under_cursor = picture.difference(*machine, true, all);
  ASSERT_EQ(under_cursor.count, 1);
  EXPECT_EQ(under_cursor.boxes[0].left, 11 * 8);
  // Without the cursor showing, it looks as it did.
  picture.blink(false);
  EXPECT_EQ(picture.difference(*machine, false, all).count, 0);
}

// Random changes, each sent as the window sends it: the window shows at
// every step what the machine's screen shows.
class BoxesSent : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(BoxesSent, AddUpToTheWholeScreen) {
  auto machine = graphics_machine();
  machine->framebuffer.background = cyan;
  WindowPicture picture;
  picture.take(*machine, false);
  Presenter window(picture, GetParam().first, GetParam().second);
  std::mt19937 random(16);
  auto coordinate = [&](int size) { return static_cast<long long>(random() % static_cast<unsigned>(size + 40)) - 20; };
  RgbImage expected;
  for (int step = 0; step < 60; ++step) {
    const auto colour = static_cast<std::uint8_t>(random() % 16);
    switch (random() % 6) {
      case 0:
        raster::rectangle(machine->framebuffer, coordinate(640), coordinate(480), coordinate(640), coordinate(480),
                          {colour, 0xFFFF, false});
        break;
      case 1:
        raster::line(machine->framebuffer, coordinate(640), coordinate(480), coordinate(640), coordinate(480),
                     {colour, 0xFFFF, step % 2 == 0});
        break;
      case 2: raster::circle(machine->framebuffer, coordinate(640), coordinate(480), coordinate(300), {colour}); break;
      case 3:
        raster::bar(machine->framebuffer, coordinate(640), coordinate(480), coordinate(640), coordinate(480),
                    *platform::fill_pattern(static_cast<int>(random() % 12)), colour);
        break;
      case 4:
        for (int dot = 0; dot < 20; ++dot) {
          machine->framebuffer.set(static_cast<int>(coordinate(640)), static_cast<int>(coordinate(480)), colour);
        }
        break;
      default: machine->framebuffer.background = colour; break;
    }
    window.present(*machine, false);
    // After every step: a change missed once would be found again by the
    // next change of colours, which compares the whole screen.
    platform::render_framebuffer(machine->framebuffer, expected);
    // A window smaller than the picture blends everywhere.
    const bool centres_unblended = GetParam().second >= 480;
    for (int y = 0; centres_unblended && y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (window.shown_at(x, y) != packed(expected.at(x, y))) {
          FAIL() << "step " << step << " at (" << x << ", " << y << ")";
        }
      }
    }
    if (step % 20 == 19) {
      ASSERT_TRUE(window.same_as_drawn_whole()) << "step " << step;
    }
  }
}

// Twice the screen, and a laptop's full screen, scaled sharply.
INSTANTIATE_TEST_SUITE_P(WindowPicture, BoxesSent,
                         ::testing::Values(std::pair{1280, 960}, std::pair{1366, 768}, std::pair{500, 400}));

TEST(WindowPicture, TheCellsSentAddUpToTheWholeTextScreen) {
  auto machine = std::make_unique<Machine>();
  WindowPicture picture;
  picture.take(*machine, false);
  Presenter window(picture, 1366, 768);
  std::mt19937 random(16);
  RgbImage expected;
  bool cursor_on = false;
  for (int step = 0; step < 200; ++step) {
    const int column = static_cast<int>(random() % 80) + 1, row = static_cast<int>(random() % 25) + 1;
    machine->text.cell(column, row) = {static_cast<std::uint8_t>(random() % 256),
                                       static_cast<std::uint8_t>(random() % 256)};
    if (step % 3 == 0) {
      machine->text.column = column;
      machine->text.row = row;
    }
    window.present(*machine, cursor_on);
    if (step % 5 == 0) {
      cursor_on = !cursor_on;
      window.blink(cursor_on);
    }
    if (step % 20 != 19) continue;
    platform::render_text_screen(machine->text, expected, cursor_on);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(window.shown_at(x, y), packed(expected.at(x, y)))
            << "step " << step << " at (" << x << ", " << y << ")";
      }
    }
    ASSERT_TRUE(window.same_as_drawn_whole()) << "step " << step;
  }
}

}  // namespace
