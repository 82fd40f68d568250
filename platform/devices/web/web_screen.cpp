#include "devices/web/web_screen.h"

#include <cstring>

#include "rendering/screen_render.h"

namespace platform::web {
namespace {

constexpr int cell_height = 16;
constexpr std::uint8_t opaque = 0xFF;
constexpr std::size_t rgba_bytes = 4;

bool same_cells(const TextScreen& a, const TextScreen& b, int row) {
  for (int column = 0; column < text_columns; ++column) {
    const TextCell& x = a.cells[row][column];
    const TextCell& y = b.cells[row][column];
    if (x.character != y.character || x.attribute != y.attribute) return false;
  }
  return true;
}

bool same_text(const TextScreen& a, const TextScreen& b) {
  if (a.column != b.column || a.row != b.row) return false;
  for (int row = 0; row < text_rows; ++row) {
    if (!same_cells(a, b, row)) return false;
  }
  return true;
}

bool same_colours(const Framebuffer& a, const Framebuffer& b) {
  return a.width == b.width && a.height == b.height && a.colours == b.colours && a.background == b.background &&
         a.mode_palette == b.mode_palette && a.monochrome == b.monochrome;
}

std::uint32_t packed(Rgb colour) {
  return (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | std::uint32_t{colour.b};
}

void put(std::uint8_t* out, Rgb colour) {
  out[0] = colour.r;
  out[1] = colour.g;
  out[2] = colour.b;
  out[3] = opaque;
}

}  // namespace

bool WebScreen::differs(const Machine& machine) const {
  if (!shown_any_ || machine.graphics_mode != graphics_) return true;
  if (!graphics_) return !same_text(machine.text, text_);
  const Framebuffer& now = machine.framebuffer;
  if (!same_colours(now, framebuffer_)) return true;
  const auto width = static_cast<std::size_t>(now.width);
  for (int y = 0; y < now.height; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * width;
    if (look_.may_differ(now, y) && std::memcmp(now.pixels + start, framebuffer_.pixels + start, width) != 0) {
      return true;
    }
  }
  return false;
}

FrameHeader WebScreen::render(const Machine& machine, std::uint8_t* rgba) {
  FrameHeader header;
  header.text_mode = !machine.graphics_mode;
  // `rgba` still holds the last frame: only rows that changed are made again.
  const bool all = !shown_any_ || machine.graphics_mode != graphics_;
  shown_any_ = true;
  graphics_ = machine.graphics_mode;
  if (graphics_) {
    const Framebuffer& now = machine.framebuffer;
    const bool every_row = all || !same_colours(now, framebuffer_);
    framebuffer_.take_mode_of(now);
    // The 256 possible indices through one table, as the recorded pictures are made.
    Rgb colour_of[256];
    for (int index = 0; index < 256; ++index) colour_of[index] = now.rgb_of(static_cast<std::uint8_t>(index));
    const auto width = static_cast<std::size_t>(now.width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(now.height); ++y) {
      const std::uint8_t* row = now.pixels + y * width;
      std::uint8_t* shown = framebuffer_.pixels + y * width;
      if (!every_row && (!look_.may_differ(now, static_cast<int>(y)) || std::memcmp(row, shown, width) == 0)) continue;
      std::memcpy(shown, row, width);
      std::uint8_t* out = rgba + y * width * rgba_bytes;
      for (std::size_t x = 0; x < width; ++x, out += rgba_bytes) put(out, colour_of[row[x]]);
    }
    look_.looked(now);
    header.width = now.width;
    header.height = now.height;
    return header;
  }

  const TextScreen& now = machine.text;
  // The page draws the cursor itself, blinking it without the program.
  render_text_screen(now, picture_, false);
  const auto width = static_cast<std::size_t>(picture_.width);
  for (int row = 0; row < text_rows; ++row) {
    if (!all && same_cells(now, text_, row)) continue;
    const std::size_t first = static_cast<std::size_t>(row * cell_height) * width;
    const std::size_t end = first + cell_height * width;
    for (std::size_t i = first; i < end; ++i) put(rgba + i * rgba_bytes, picture_.pixels[i]);
  }
  text_ = now;
  header.width = picture_.width;
  header.height = picture_.height;
  header.cursor_column = now.column - 1;
  header.cursor_row = now.row - 1;
  const bool on_screen = now.column >= 1 && now.column <= text_columns && now.row >= 1 && now.row <= text_rows;
  if (on_screen) header.cursor_colour = packed(standard_palette[now.cell(now.column, now.row).attribute & 0x0F]);
  return header;
}

}  // namespace platform::web
