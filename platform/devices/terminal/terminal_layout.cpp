#include "devices/terminal/terminal_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sys/ioctl.h>

namespace platform {
namespace {

// 4:3 as width = height * 4 / 3.
constexpr std::int64_t aspect_width = 4;
constexpr std::int64_t aspect_height = 3;

int narrowed(std::int64_t value) { return static_cast<int>(value); }

}  // namespace

TerminalSize bounded(TerminalSize size) {
  size.columns = std::clamp(size.columns, 1, max_columns);
  size.rows = std::clamp(size.rows, 1, max_rows);
  size.pixel_width = std::clamp(size.pixel_width, 0, max_pixel_side);
  size.pixel_height = std::clamp(size.pixel_height, 0, max_pixel_side);
  return size;
}

TerminalSize terminal_size(int fd) {
  TerminalSize size;
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) return size;
  size.columns = window.ws_col;
  size.rows = window.ws_row;
  size.pixel_width = window.ws_xpixel;
  size.pixel_height = window.ws_ypixel;
  return bounded(size);
}

PixelPlacement place_pixels(const TerminalSize& terminal, int source_width, int spare_rows) {
  const TerminalSize size = bounded(terminal);
  PixelPlacement place;
  const int usable_rows = std::max(size.rows - spare_rows, 1);
  place.exact = size.pixels_known();
  if (place.exact) {
    place.cell_width = std::clamp(size.pixel_width / size.columns, 1, max_cell_width);
    place.cell_height = std::clamp(size.pixel_height / size.rows, 1, max_cell_height);
  }
  const std::int64_t available_width = std::int64_t{size.columns} * place.cell_width;
  const std::int64_t available_height = std::int64_t{usable_rows} * place.cell_height;
  const std::int64_t fitting_width = std::min(available_width, available_height * aspect_width / aspect_height);
  const std::int64_t multiple = fitting_width / std::max(source_width, 1);
  place.width = narrowed(std::max<std::int64_t>(multiple >= 1 ? multiple * source_width : fitting_width, 1));
  // Every mode is shown at 4:3, whatever its height.
  place.height = narrowed(std::max<std::int64_t>(place.width * aspect_height / aspect_width, 1));
  place.columns = std::min((place.width + place.cell_width - 1) / place.cell_width, size.columns);
  place.rows = std::min((place.height + place.cell_height - 1) / place.cell_height, usable_rows);
  place.column = 1 + (size.columns - place.columns) / 2;
  place.row = 1 + (usable_rows - place.rows) / 2;
  return place;
}

BlockPlacement place_blocks(const TerminalSize& terminal) {
  const TerminalSize size = bounded(terminal);
  // A half cell's width over its height: 1 where the pixels are not told
  // (cells are about twice as high as wide).
  // No real cell is more than a few times as wide as high or the reverse.
  const double half_cell_aspect = size.pixels_known()
                                      ? std::clamp((static_cast<double>(size.pixel_width) / size.columns) /
                                                       (static_cast<double>(size.pixel_height) / size.rows / 2),
                                                   1.0 / max_cell_height, double{max_cell_width})
                                      : 1.0;
  BlockPlacement place;
  const double widest = 2.0 * size.rows * aspect_width / aspect_height / half_cell_aspect;
  place.columns = static_cast<int>(std::clamp(std::floor(widest + 1e-9), 1.0, static_cast<double>(size.columns)));
  const double rows = place.columns * half_cell_aspect * aspect_height / aspect_width / 2.0;
  place.rows = static_cast<int>(std::clamp(std::round(rows), 1.0, static_cast<double>(size.rows)));
  place.column = 1 + (size.columns - place.columns) / 2;
  place.row = 1 + (size.rows - place.rows) / 2;
  return place;
}

}  // namespace platform
