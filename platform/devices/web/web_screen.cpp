#include "devices/web/web_screen.h"

#include <cstring>

#include "rendering/screen_render.h"

namespace platform::web {
namespace {

constexpr std::uint8_t opaque = 0xFF;
constexpr std::size_t rgba_bytes = 4;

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
  if (!graphics_) return text_.differs(machine.text);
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
  if (all) text_.forget();
  TextChanges changes;
  text_.find(now, changes);
  // Only the cells that changed are drawn again; the page draws the cursor
  // itself, blinking it without the program.
  constexpr int width = text_columns * text_cell_width;
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; changes.row[row] && column < text_columns; ++column) {
      if (!changes.cell[row][column]) continue;
      std::uint8_t* origin =
          rgba + static_cast<std::size_t>((row * text_cell_height * width) + (column * text_cell_width)) * rgba_bytes;
      text_cell_pixels(now, column, row, false, [&](int x, int y, std::uint8_t colour) {
        put(origin + static_cast<std::size_t>((y * width) + x) * rgba_bytes, standard_palette[colour]);
      });
    }
  }
  text_.looked(now);
  header.width = width;
  header.height = text_rows * text_cell_height;
  header.cursor_column = now.column - 1;
  header.cursor_row = now.row - 1;
  if (now.cursor_on_screen())
    header.cursor_colour = packed(standard_palette[now.cell(now.column, now.row).attribute & 0x0F]);
  return header;
}

}  // namespace platform::web
