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
    row_written[static_cast<std::size_t>(y)] = ++writes;
  }
  // Rows top..bottom may have been written (clipped to the screen here).
  void touch_rows(long long top, long long bottom) {
    const std::uint64_t stamp = ++writes;
    for (long long y = std::max(top, 0LL); y <= std::min<long long>(bottom, height - 1); ++y) {
      row_written[static_cast<std::size_t>(y)] = stamp;
    }
  }
  void touch_all_rows() { touch_rows(0, height - 1); }
  bool row_written_since(int y, std::uint64_t count) const { return row_written[static_cast<std::size_t>(y)] > count; }
  // The colour a stored index shows as on screen.
  Rgb rgb_of(std::uint8_t index) const {
    if (monochrome) return phosphor_palette[index == 0 ? 0 : mode_palette[index & 15]];
    return standard_palette[index == 0 ? background : mode_palette[index & 15]];
  }
};

}  // namespace platform
