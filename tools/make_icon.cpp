// Draws the desktop icons of both programs with the platform's own rasterizer
// and fonts, so the icons look like the programs: klopfwerk's readout panel
// on its cyan menu background, and klopfintro's title panel in its circle
// burst.
//   make_icon OUTPUT_DIR
// writes OUTPUT_DIR/klopfwerk.png and OUTPUT_DIR/klopfintro.png. Only the
// built-in 8x8 font is used: stroked text is unreadable at icon size.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "graphics/fill_patterns.h"
#include "graphics/rasterizer.h"
#include "graphics/stroke_font.h"
#include "machine/framebuffer.h"
#include "recording/png_image.h"
#include "recording/screen_render.h"

namespace {

namespace raster = platform::raster;
using platform::Framebuffer;

constexpr int icon_size = 64;

// Colour numbers of the 16-colour palette.
enum Colour : std::uint8_t { black = 0, blue = 1, cyan = 3, light_grey = 7, yellow = 14, white = 15 };

const platform::FillPattern& solid = *platform::fill_pattern(1);
const platform::FillPattern& thick_slashes = *platform::fill_pattern(4);

platform::TextStyle centred(int font, int size) {
  platform::TextStyle style;
  style.font = font;
  style.size = size;
  style.horizontal = 1;
  style.vertical = 2;
  return style;
}

// The device body with its two windows, as the menu screen shows it after a
// run of 64 BPM: a yellow 3-D box, the tempo and tolerance windows in light
// grey slashes, the numbers in blue.
void draw_klopfwerk(Framebuffer& screen) {
  screen.background = cyan;
  raster::clear(screen);
  const raster::Pen outline{blue, 0xFFFF, true};
  raster::bar3d(screen, 8, 15, 48, 60, 9, true, solid, yellow, outline);
  raster::bar(screen, 12, 20, 44, 34, thick_slashes, light_grey);
  raster::bar(screen, 26, 43, 44, 56, thick_slashes, light_grey);
  platform::draw_text(screen, 28, 23, "64", centred(0, 1), blue);
  platform::draw_text(screen, 35, 46, "8", centred(0, 1), blue);
  platform::draw_text(screen, 18, 45, "\xF1", centred(0, 1), blue);  // the plus-minus sign
}

// The white title panel with the black handle, inside a few of the sweep's
// outlines, over the blue circles of the burst.
void draw_klopfintro(Framebuffer& screen) {
  screen.background = black;
  raster::clear(screen);
  const raster::Pen circle_pen{blue, 0xFFFF, false};
  for (int radius = 0; radius <= 42; radius += 6) raster::circle(screen, 32, 32, radius, circle_pen);
  const raster::Pen sweep_pen{white, 0xFFFF, false};
  for (int inset = 0; inset <= 4; inset += 2) {
    raster::rectangle(screen, 4 + inset, 20 + inset, 59 - inset, 43 - inset, sweep_pen);
  }
  raster::bar(screen, 10, 26, 53, 37, solid, white);
  platform::draw_text(screen, 32, 28, "R17", centred(0, 1), black);
}

struct Icon {
  const char* file;
  void (*draw)(Framebuffer&);
};

constexpr Icon icons[] = {
    {"klopfwerk.png", draw_klopfwerk},
    {"klopfintro.png", draw_klopfintro},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT_DIR\n");
    return 2;
  }
  auto screen = std::make_unique<Framebuffer>();
  screen->width = icon_size;
  screen->height = icon_size;
  for (const Icon& icon : icons) {
    icon.draw(*screen);
    platform::RgbImage image;
    platform::render_framebuffer(*screen, image);
    std::filesystem::path file = std::filesystem::path(argv[1]) / icon.file;
    std::string error;
    if (!platform::write_png(file, image, &error)) {
      std::fprintf(stderr, "make_icon: cannot write %s: %s\n", file.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
