#pragma once
// Where the graphics screen goes in a terminal: at 4:3, as large as fits,
// centred on whole cells. Pictures of exact pixels (kitty, sixel) are scaled
// by whole multiples of the mode's width where they fit, as in the window;
// the half-block picture fills the terminal's cells.
namespace platform {

// What a real terminal can have. Larger figures (a broken or hostile answer,
// a pseudo-terminal of 65535 pixels) are taken as these, so that no picture
// grows past what any screen shows.
inline constexpr int max_pixel_side = 16384;
inline constexpr int max_columns = 1024;
inline constexpr int max_rows = 512;
inline constexpr int max_cell_width = 64;
inline constexpr int max_cell_height = 128;

struct TerminalSize {
  int columns = 80, rows = 25;
  // The text area in pixels; 0 when the terminal does not tell.
  int pixel_width = 0, pixel_height = 0;

  bool pixels_known() const { return pixel_width > 0 && pixel_height > 0; }
  bool operator==(const TerminalSize&) const = default;
};

// The size of the terminal on `fd` (80x25 when it cannot be asked), within
// the bounds above.
TerminalSize terminal_size(int fd);
// `size` within the bounds above.
TerminalSize bounded(TerminalSize size);

// A picture of exact pixels: where it starts (1-based cells), how many cells
// it covers, and its size in the terminal's pixels. Without the terminal's
// pixel size, cells are taken as 8x16 pixels and `exact` is false.
struct PixelPlacement {
  int column = 1, row = 1;
  int columns = 1, rows = 1;
  int width = 1, height = 1;
  int cell_width = 8, cell_height = 16;
  bool exact = false;
};
// `spare_rows` at the bottom stay free (a sixel picture must not reach the
// last row, or the terminal scrolls).
PixelPlacement place_pixels(const TerminalSize& size, int source_width, int spare_rows);

// The half-block picture: `columns` x `rows` cells from (column, row), each
// cell two square-ish pixels high, so `columns` x 2 `rows` pixels.
struct BlockPlacement {
  int column = 1, row = 1;
  int columns = 1, rows = 1;
  int width() const { return columns; }
  int height() const { return 2 * rows; }
};
BlockPlacement place_blocks(const TerminalSize& size);

}  // namespace platform
