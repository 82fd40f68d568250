// The text screen as a picture: 80x25 cells of 8x16 glyphs, 640x400 pixels.
#include "machine/glyphs.h"
#include "recording/screen_render.h"

namespace platform {
namespace {

constexpr int cell_width = 8;
constexpr int cell_height = 16;
// The underline cursor covers the cell's two bottom pixel rows.
constexpr int cursor_first_row = 14;

}  // namespace

void render_text_screen(const TextScreen& screen, RgbImage& image, bool cursor_visible) {
  image.resize(text_columns * cell_width, text_rows * cell_height);
  const bool cursor_on_screen =
      screen.column >= 1 && screen.column <= text_columns && screen.row >= 1 && screen.row <= text_rows;
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const TextCell& cell = screen.cells[row][column];
      const Rgb foreground = standard_palette[cell.attribute & 0x0F];
      const Rgb background = standard_palette[cell.attribute >> 4];
      const bool cursor_here =
          cursor_visible && cursor_on_screen && column == screen.column - 1 && row == screen.row - 1;
      for (int y = 0; y < cell_height; ++y) {
        std::uint8_t bits = text_glyphs_8x16[cell.character][y];
        if (cursor_here && y >= cursor_first_row) bits = 0xFF;
        Rgb* out = &image.at(column * cell_width, row * cell_height + y);
        for (int x = 0; x < cell_width; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
      }
    }
  }
}

}  // namespace platform
