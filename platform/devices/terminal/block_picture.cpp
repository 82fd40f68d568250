// The graphics screen as Unicode half-blocks: each cell shows two pixels,
// the upper one as the foreground of U+2580 and the lower one as its
// background, both in 24-bit colour, or in the nearest of the 256 colours
// of xterm's colour cube and grey ramp where the terminal has no 24-bit
// colour (not its first 16, which each terminal's theme colours its own
// way). The mode's pixels are averaged onto the cells' pixels, so thin
// lines show as fainter ones instead of vanishing. A frame sends only the
// cells whose colours changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "devices/terminal/terminal_picture.h"

namespace platform {
namespace {

constexpr std::string_view upper_half_block = "\u2580";

// Cells are few and never negative: a plain index.
constexpr std::size_t index_of(int cell) { return static_cast<std::size_t>(cell); }

struct CellColours {
  Rgb upper{}, lower{};
  bool operator==(const CellColours& other) const { return same(upper, other.upper) && same(lower, other.lower); }
  static bool same(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
};

// Source pixels [begin[t], begin[t + 1]) make target pixel t; at least one each.
std::vector<int> source_ranges(int source, int target) {
  std::vector<int> begin(static_cast<std::size_t>(target) + 1);
  for (int t = 0; t <= target; ++t) {
    begin[static_cast<std::size_t>(t)] = static_cast<int>(static_cast<long long>(t) * source / target);
  }
  for (std::size_t t = 1; t < begin.size(); ++t) {
    if (begin[t] <= begin[t - 1]) begin[t] = begin[t - 1] + 1;
  }
  return begin;
}

// The six levels of each channel in the 256-colour cube (colours 16-231),
// and the grey ramp (232-255) of 8, 18 ... 238.
constexpr int cube_levels[] = {0, 95, 135, 175, 215, 255};
constexpr int cube_start = 16;
constexpr int grey_start = 232;
constexpr int grey_count = 24;
constexpr int grey_first = 8, grey_step = 10;

int squared_distance(const Rgb& c, int r, int g, int b) {
  return (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
}

int nearest_level(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(cube_levels[i] - value) < std::abs(cube_levels[best] - value)) best = i;
  }
  return best;
}

}  // namespace

int nearest_of_256_colours(const Rgb& c) {
  const int r = nearest_level(c.r), g = nearest_level(c.g), b = nearest_level(c.b);
  int best = cube_start + 36 * r + 6 * g + b;
  int best_distance = squared_distance(c, cube_levels[r], cube_levels[g], cube_levels[b]);
  for (int i = 0; i < grey_count; ++i) {
    const int grey = grey_first + grey_step * i;
    const int distance = squared_distance(c, grey, grey, grey);
    if (distance < best_distance) {
      best_distance = distance;
      best = grey_start + i;
    }
  }
  return best;
}

namespace {

void append_colour(std::string& out, int ground, const Rgb& c, bool direct_colour) {
  out += "\x1b[";
  out += std::to_string(ground);
  if (!direct_colour) {
    out += ";5;";
    out += std::to_string(nearest_of_256_colours(c));
    out += 'm';
    return;
  }
  out += ";2;";
  out += std::to_string(c.r);
  out += ';';
  out += std::to_string(c.g);
  out += ';';
  out += std::to_string(c.b);
  out += 'm';
}

constexpr int foreground = 38;
constexpr int background = 48;

class BlockPicture final : public TerminalPicture {
 public:
  explicit BlockPicture(bool direct_colour) : direct_colour_(direct_colour) {}
  void frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) override;

 private:
  Rgb average(const ShownPixels& pixels, int target_x, int target_y) const;

  bool direct_colour_;
  BlockPlacement place_;
  int source_width_ = 0, source_height_ = 0;
  std::vector<int> x_begin_, y_begin_;
  std::vector<CellColours> sent_;
  std::vector<bool> known_;
};

Rgb BlockPicture::average(const ShownPixels& pixels, int target_x, int target_y) const {
  const int x0 = x_begin_[static_cast<std::size_t>(target_x)];
  const int x1 = x_begin_[static_cast<std::size_t>(target_x) + 1];
  const int y0 = y_begin_[static_cast<std::size_t>(target_y)];
  const int y1 = y_begin_[static_cast<std::size_t>(target_y) + 1];
  unsigned r = 0, g = 0, b = 0, count = 0;
  for (int y = y0; y < y1 && y < source_height_; ++y) {
    const std::uint8_t* row = pixels.row(y);
    for (int x = x0; x < x1 && x < source_width_; ++x) {
      const Rgb& c = shown_colour_rgb(row[x]);
      r += c.r;
      g += c.g;
      b += c.b;
      ++count;
    }
  }
  if (count == 0) return {0, 0, 0};
  const auto mean = [count](unsigned sum) { return static_cast<std::uint8_t>((sum + count / 2) / count); };
  return {mean(r), mean(g), mean(b)};
}

void BlockPicture::frame(const ShownPixels& pixels, const PictureBox& changed_box, std::string& out) {
  PictureBox changed = changed_box;
  if (must_send_all_ || pixels.width() != source_width_ || pixels.height() != source_height_) {
    must_send_all_ = false;
    source_width_ = pixels.width();
    source_height_ = pixels.height();
    place_ = place_blocks(size_);
    x_begin_ = source_ranges(source_width_, place_.width());
    y_begin_ = source_ranges(source_height_, place_.height());
    sent_.assign(index_of(place_.columns * place_.rows), CellColours{});
    // The terminal shows no cell of ours yet: every one is sent.
    known_.assign(sent_.size(), false);
    changed = pixels.all();
  }
  if (changed.empty()) return;
  // The cells whose source pixels meet the changed box.
  int first_column = 0, last_column = place_.columns - 1, first_row = 0, last_row = place_.rows - 1;
  while (first_column < last_column && x_begin_[static_cast<std::size_t>(first_column) + 1] <= changed.left) {
    ++first_column;
  }
  while (last_column > first_column && x_begin_[static_cast<std::size_t>(last_column)] > changed.right) --last_column;
  while (first_row < last_row && y_begin_[2 * static_cast<std::size_t>(first_row) + 2] <= changed.top) ++first_row;
  while (last_row > first_row && y_begin_[2 * static_cast<std::size_t>(last_row)] > changed.bottom) --last_row;

  // Where the terminal's cursor and colours are while this frame is written.
  int at_row = -1, at_column = -1;
  bool colours_known = false;
  Rgb ink{}, paper{};
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = first_column; column <= last_column; ++column) {
      const CellColours now{average(pixels, column, 2 * row), average(pixels, column, 2 * row + 1)};
      const auto index = index_of(row * place_.columns + column);
      if (known_[index] && now == sent_[index]) continue;
      sent_[index] = now;
      known_[index] = true;
      const int terminal_row = place_.row + row, terminal_column = place_.column + column;
      if (at_row != terminal_row || at_column != terminal_column) {
        out += "\x1b[" + std::to_string(terminal_row) + ';' + std::to_string(terminal_column) + 'H';
      }
      if (!colours_known || !CellColours::same(ink, now.upper))
        append_colour(out, foreground, now.upper, direct_colour_);
      if (!colours_known || !CellColours::same(paper, now.lower)) {
        append_colour(out, background, now.lower, direct_colour_);
      }
      colours_known = true;
      ink = now.upper;
      paper = now.lower;
      out += upper_half_block;
      at_row = terminal_row;
      // Without line wrap the cursor stays in the last column.
      at_column = terminal_column < size_.columns ? terminal_column + 1 : -1;
    }
  }
  if (colours_known) out += "\x1b[0m";
}

}  // namespace

std::unique_ptr<TerminalPicture> make_block_picture(bool direct_colour) {
  return std::make_unique<BlockPicture>(direct_colour);
}

}  // namespace platform
