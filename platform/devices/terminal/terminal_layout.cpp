#include "devices/terminal/terminal_layout.h"

#include <algorithm>
#include <cmath>
#include <sys/ioctl.h>

namespace platform {
namespace {

// 4:3 as width = height * 4 / 3.
constexpr int aspect_width = 4;
constexpr int aspect_height = 3;

}  // namespace

TerminalSize terminal_size(int fd) {
  TerminalSize size;
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) return size;
  size.columns = window.ws_col;
  size.rows = window.ws_row;
  size.pixel_width = window.ws_xpixel;
  size.pixel_height = window.ws_ypixel;
  return size;
}

PixelPlacement place_pixels(const TerminalSize& size, int source_width, int spare_rows) {
  PixelPlacement place;
  const int usable_rows = std::max(size.rows - spare_rows, 1);
  place.exact = size.pixels_known();
  if (place.exact) {
    place.cell_width = std::max(size.pixel_width / size.columns, 1);
    place.cell_height = std::max(size.pixel_height / size.rows, 1);
  }
  const int available_width = size.columns * place.cell_width;
  const int available_height = usable_rows * place.cell_height;
  const int fitting_width = std::min(available_width, available_height * aspect_width / aspect_height);
  const int multiple = fitting_width / std::max(source_width, 1);
  place.width = std::max(multiple >= 1 ? multiple * source_width : fitting_width, 1);
  // Every mode is shown at 4:3, whatever its height.
  place.height = std::max(place.width * aspect_height / aspect_width, 1);
  place.columns = std::min((place.width + place.cell_width - 1) / place.cell_width, size.columns);
  place.rows = std::min((place.height + place.cell_height - 1) / place.cell_height, usable_rows);
  place.column = 1 + (size.columns - place.columns) / 2;
  place.row = 1 + (usable_rows - place.rows) / 2;
  return place;
}

BlockPlacement place_blocks(const TerminalSize& size) {
  // A half cell's width over its height: 1 where the pixels are not told
  // (cells are about twice as high as wide).
  const double half_cell_aspect = size.pixels_known() ? (static_cast<double>(size.pixel_width) / size.columns) /
                                                            (static_cast<double>(size.pixel_height) / size.rows / 2)
                                                      : 1.0;
  BlockPlacement place;
  const double widest = 2.0 * size.rows * aspect_width / aspect_height / half_cell_aspect;
  place.columns = std::clamp(static_cast<int>(std::floor(widest + 1e-9)), 1, size.columns);
  const double rows = place.columns * half_cell_aspect * aspect_height / aspect_width / 2.0;
  place.rows = std::clamp(static_cast<int>(std::lround(rows)), 1, size.rows);
  place.column = 1 + (size.columns - place.columns) / 2;
  place.row = 1 + (size.rows - place.rows) / 2;
  return place;
}

}  // namespace platform
