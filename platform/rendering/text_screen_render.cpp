// The text screen as a picture: 80x25 cells of 8x16 glyphs, 640x400 pixels.
#include "rendering/screen_render.h"

namespace platform {

void render_text_screen(const TextScreen& screen, RgbImage& image, bool cursor_visible) {
  image.resize(text_columns * text_cell_width, text_rows * text_cell_height);
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      text_cell_pixels(screen, column, row, cursor_visible, [&](int x, int y, std::uint8_t colour) {
        image.at(column * text_cell_width + x, row * text_cell_height + y) = standard_palette[colour];
      });
    }
  }
}

}  // namespace platform
