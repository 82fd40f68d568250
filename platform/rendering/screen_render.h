#pragma once
// Turns what the machine shows into RGB pixels: the graphics framebuffer at
// its mode's resolution, or the text screen as 640x400 in 8x16 glyphs. The
// window device and the recorded PNG files use the same pictures.
#include <cstdint>

#include "machine/framebuffer.h"
#include "machine/glyphs.h"
#include "machine/text_screen.h"
#include "recording/png_image.h"

namespace platform {

constexpr int text_cell_width = 8;
constexpr int text_cell_height = 16;
// The underline cursor covers the cell's two bottom pixel rows.
constexpr int text_cursor_first_row = 14;

void render_framebuffer(const Framebuffer& framebuffer, RgbImage& image);
// `cursor_visible` draws the underline cursor in its cell.
void render_text_screen(const TextScreen& screen, RgbImage& image, bool cursor_visible = false);

// The pixels of one cell (0-based column and row) as colour numbers of the
// standard palette: put(x, y, colour) for each, x and y within the cell. A
// screen drawn again only where it changed draws its cells with this.
template <typename Put>
void text_cell_pixels(const TextScreen& screen, int column, int row, bool cursor_visible, Put put) {
  const TextCell& cell = screen.cells[row][column];
  const auto foreground = static_cast<std::uint8_t>(cell.attribute & 0x0F);
  const auto background = static_cast<std::uint8_t>(cell.attribute >> 4);
  const bool cursor_here = cursor_visible && column == screen.column - 1 && row == screen.row - 1;
  for (int y = 0; y < text_cell_height; ++y) {
    std::uint8_t bits = text_glyphs_8x16[cell.character][y];
    if (cursor_here && y >= text_cursor_first_row) bits = 0xFF;
    for (int x = 0; x < text_cell_width; ++x) put(x, y, (bits & (0x80 >> x)) ? foreground : background);
  }
}

}  // namespace platform
