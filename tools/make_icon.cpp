// Draws the desktop icons of both programs with the platform's own rasterizer
// and fonts, so the icons look like the programs: klopfwerk's readout panel
// on its cyan menu background, and klopfintro's title panel in its circle
// burst.
//   make_icon OUTPUT_DIR SIZE...
// writes, in the folders of the hicolor icon theme below OUTPUT_DIR,
// SIZExSIZE/apps/PROGRAM.png for every SIZE and scalable/apps/PROGRAM.svg.
// Each icon is drawn once at 64x64 pixels: larger sizes repeat its pixels,
// smaller ones average them, and the scalable one draws each run of
// same-coloured pixels as a square-cornered rectangle. Only the built-in 8x8
// font is used: stroked text is unreadable at icon size.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "graphics/fill_patterns.h"
#include "graphics/rasterizer.h"
#include "graphics/stroke_font.h"
#include "machine/framebuffer.h"
#include "recording/png_image.h"
#include "rendering/screen_render.h"

namespace {

namespace raster = platform::raster;
using platform::Framebuffer;

// The size the icons are drawn at.
constexpr int drawn_size = 64;
// Larger icons would only repeat the drawn pixels more often.
constexpr int largest_size = 1024;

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
  const char* program;
  void (*draw)(Framebuffer&);
};

constexpr Icon icons[] = {
    {"klopfwerk", draw_klopfwerk},
    {"klopfintro", draw_klopfintro},
};

// `drawn` at `size` x `size`: each target pixel the area-weighted mean of
// the drawn pixels it covers, so whole multiples repeat pixels exactly and
// smaller sizes keep every line as a blend instead of dropping it.
platform::RgbImage resampled(const platform::RgbImage& drawn, int size) {
  platform::RgbImage image;
  image.resize(size, size);
  // Source coordinates in units of 1/size of a drawn pixel: target pixel t
  // covers [t * drawn, (t + 1) * drawn).
  const int span = drawn.width;
  for (int ty = 0; ty < size; ++ty) {
    for (int tx = 0; tx < size; ++tx) {
      long sum[3] = {0, 0, 0};
      for (int sy = ty * span / size; sy * size < (ty + 1) * span; ++sy) {
        const int cover_y = std::min((sy + 1) * size, (ty + 1) * span) - std::max(sy * size, ty * span);
        for (int sx = tx * span / size; sx * size < (tx + 1) * span; ++sx) {
          const int cover_x = std::min((sx + 1) * size, (tx + 1) * span) - std::max(sx * size, tx * span);
          const platform::Rgb& pixel = drawn.at(sx, sy);
          const long weight = static_cast<long>(cover_x) * cover_y;
          sum[0] += pixel.r * weight;
          sum[1] += pixel.g * weight;
          sum[2] += pixel.b * weight;
        }
      }
      const long area = static_cast<long>(span) * span;
      const auto mean = [&](long total) { return static_cast<std::uint8_t>((total + area / 2) / area); };
      image.at(tx, ty) = {mean(sum[0]), mean(sum[1]), mean(sum[2])};
    }
  }
  return image;
}

std::string hex_colour(const platform::Rgb& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text;
}

// The drawn pixels as SVG: one rectangle for each horizontal run of a colour.
std::string svg_of(const platform::RgbImage& drawn) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(drawn.width) + "\" height=\"" + std::to_string(drawn.height) + "\" viewBox=\"0 0 " +
      std::to_string(drawn.width) + " " + std::to_string(drawn.height) + "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < drawn.height; ++y) {
    for (int x = 0; x < drawn.width;) {
      const platform::Rgb& colour = drawn.at(x, y);
      int end = x + 1;
      while (end < drawn.width && drawn.at(end, y).r == colour.r && drawn.at(end, y).g == colour.g &&
             drawn.at(end, y).b == colour.b) {
        ++end;
      }
      svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(end - x) + "\" height=\"1\" fill=\"" + hex_colour(colour) + "\"/>\n";
      x = end;
    }
  }
  return svg + "</svg>\n";
}

bool write_text_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    const std::string_view word(argv[i]);
    int size = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), size);
    if (error != std::errc() || end != word.data() + word.size() || size < 1 || size > largest_size) {
      std::fprintf(stderr, "make_icon: %s is no icon size (1 to %d)\n", argv[i], largest_size);
      return 2;
    }
    sizes.push_back(size);
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icon OUTPUT_DIR SIZE...\n");
    return 2;
  }
  const std::filesystem::path theme(argv[1]);
  auto screen = std::make_unique<Framebuffer>();
  screen->width = drawn_size;
  screen->height = drawn_size;
  for (const Icon& icon : icons) {
    icon.draw(*screen);
    platform::RgbImage drawn;
    platform::render_framebuffer(*screen, drawn);
    for (int size : sizes) {
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      const std::filesystem::path file = theme / folder / "apps" / (std::string(icon.program) + ".png");
      std::filesystem::create_directories(file.parent_path());
      std::string error;
      if (!platform::write_png(file, resampled(drawn, size), &error)) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", file.c_str(), error.c_str());
        return 1;
      }
    }
    const std::filesystem::path svg = theme / "scalable" / "apps" / (std::string(icon.program) + ".svg");
    std::filesystem::create_directories(svg.parent_path());
    if (!write_text_file(svg, svg_of(drawn))) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", svg.c_str());
      return 1;
    }
  }
  return 0;
}
