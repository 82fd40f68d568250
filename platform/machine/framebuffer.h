#pragma once
// The graphics framebuffer: one byte per pixel holding a colour index of the
// current mode, and how those indices show as RGB on that mode.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int max_width = 1024;
constexpr int max_height = 768;

struct Rgb {
  std::uint8_t r, g, b;
};

// The 16-colour palette, colours 0..15.
extern const std::array<Rgb, 16> standard_palette;
// How a monochrome display shows the standard colours: dark for 0, its
// phosphor's normal intensity for 1..7 and its bright one for 8..15.
extern const std::array<Rgb, 16> phosphor_palette;

struct Framebuffer {
  int width = 640;
  int height = 480;
  int colours = 16;
  // Which of the 16 standard colours a stored index shows as; index 0 shows
  // as `background` instead (setbkcolor changes it at once).
  std::array<std::uint8_t, 16> mode_palette = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::uint8_t background = 0;
  // A monochrome display shows the phosphor's intensities and no background
  // colour.
  bool monochrome = false;
  std::uint8_t pixels[max_width * max_height] = {};
  // Which rows were written when: every write counts one more in `writes`
  // and stamps its rows with the count, so that a device that remembers the
  // count it last showed compares only the rows written since.
  std::uint64_t writes = 0;
  std::array<std::uint64_t, max_height> row_written{};
  // And where in them: each row's blocks of `column_block` columns written
  // since the device's last look, one bit each (the lowest for columns
  // 0..15), only ever added to by the writes until the next look clears
  // them. A look changes no pixel, so a device that holds the framebuffer
  // read-only may take one (hence mutable).
  static constexpr int column_block = max_width / 64;
  using ColumnBlocks = std::uint64_t;
  mutable std::array<ColumnBlocks, max_height> written_blocks{};
  // The write count at that look: the blocks cover every write after it.
  mutable std::uint64_t blocks_from = 0;

  // Takes another framebuffer's mode and the way its indices show, not its
  // pixels: what a device keeps of the screen it last showed.
  void take_mode_of(const Framebuffer& other) {
    width = other.width;
    height = other.height;
    colours = other.colours;
    mode_palette = other.mode_palette;
    background = other.background;
    monochrome = other.monochrome;
  }
  std::size_t pixel_count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint8_t at(int x, int y) const { return pixels[y * width + x]; }
  void set(int x, int y, std::uint8_t index) {
    if (!inside(x, y)) return;
    pixels[y * width + x] = index;
    const auto row = static_cast<std::size_t>(y);
    written_blocks[row] |= ColumnBlocks{1} << (x / column_block);
    row_written[row] = ++writes;
  }
  // Columns left..right of rows top..bottom may have been written (clipped
  // to the screen here).
  void touch(long long left, long long top, long long right, long long bottom) {
    const auto clip = [](long long value, int size) {
      return static_cast<int>(std::clamp<long long>(value, -1, size));
    };
    const int first = std::max(clip(left, width), 0), last = std::min(clip(right, width), width - 1);
    const int from = std::max(clip(top, height), 0), to = std::min(clip(bottom, height), height - 1);
    if (first > last || from > to) return;
    const ColumnBlocks blocks = blocks_of(first, last);
    const std::uint64_t stamp = ++writes;
    for (auto row = static_cast<std::size_t>(from); row <= static_cast<std::size_t>(to); ++row) {
      written_blocks[row] |= blocks;
      row_written[row] = stamp;
    }
  }
  void touch_all_rows() { touch(0, 0, width - 1, height - 1); }
  bool row_written_since(int y, std::uint64_t count) const { return row_written[static_cast<std::size_t>(y)] > count; }
  // The blocks of row `y` that writes after the count `count` may have
  // changed: none when no write came there, the whole row when the blocks
  // were cleared after `count` (another look came between).
  ColumnBlocks written_since(int y, std::uint64_t count) const {
    const auto row = static_cast<std::size_t>(y);
    if (row_written[row] <= count) return 0;
    if (count < blocks_from) return blocks_of(0, width - 1);
    return written_blocks[row];
  }
  // The blocks of columns first..last (on the screen).
  static ColumnBlocks blocks_of(int first, int last) {
    const int high = 63 - last / column_block;
    return (~ColumnBlocks{0} << (first / column_block)) & (~ColumnBlocks{0} >> high);
  }
  // A device takes the framebuffer as it is now: the blocks are gathered
  // afresh from the next write.
  void restart_blocks() const {
    written_blocks.fill(0);
    blocks_from = writes;
  }
  // The colour a stored index shows as on screen.
  Rgb rgb_of(std::uint8_t index) const {
    if (monochrome) return phosphor_palette[index == 0 ? 0 : mode_palette[index & 15]];
    return standard_palette[index == 0 ? background : mode_palette[index & 15]];
  }
};

}  // namespace platform
