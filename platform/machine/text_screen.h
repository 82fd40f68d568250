#pragma once
// The 80x25 text screen: a code page 437 character and a colour attribute per
// cell (low nibble foreground, high nibble background), and the cursor.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

constexpr int text_columns = 80;
constexpr int text_rows = 25;

struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
};

struct TextScreen {
  TextCell cells[text_rows][text_columns];
  int column = 1;  // 1-based
  int row = 1;     // 1-based
  std::uint8_t attribute = 0x07;
  // Which rows were written when, as the framebuffer stamps its rows: every
  // write counts one more in `writes` and stamps its rows with the count, so
  // that a device that remembers the count it last showed compares only the
  // rows written since. The cursor is not stamped: it is two numbers to
  // compare.
  std::uint64_t writes = 0;
  std::array<std::uint64_t, text_rows> row_written{};

  TextScreen() = default;
  TextScreen(const TextScreen&) = default;
  // A screen put in place whole (the text screen back after graphics) is
  // written all over; its count goes on from the larger of the two, so that
  // no device takes the new rows for ones it has seen.
  TextScreen& operator=(const TextScreen& other) {
    if (this == &other) return *this;
    std::memcpy(cells, other.cells, sizeof cells);
    column = other.column;
    row = other.row;
    attribute = other.attribute;
    writes = std::max(writes, other.writes);
    touch_all_rows();
    return *this;
  }
  ~TextScreen() = default;

  // A cell handed out to be written stamps its row.
  TextCell& cell(int column_1, int row_1) {
    touch_rows(row_1 - 1, row_1 - 1);
    return cells[row_1 - 1][column_1 - 1];
  }
  const TextCell& cell(int column_1, int row_1) const { return cells[row_1 - 1][column_1 - 1]; }
  // 0-based rows top..bottom may have been written.
  void touch_rows(int top, int bottom) {
    const std::uint64_t stamp = ++writes;
    for (int y = std::max(top, 0); y <= std::min(bottom, text_rows - 1); ++y) {
      row_written[static_cast<std::size_t>(y)] = stamp;
    }
  }
  void touch_all_rows() { touch_rows(0, text_rows - 1); }
  bool row_written_since(int row_0, std::uint64_t count) const {
    return row_written[static_cast<std::size_t>(row_0)] > count;
  }
  bool cursor_on_screen() const { return column >= 1 && column <= text_columns && row >= 1 && row <= text_rows; }
};

}  // namespace platform
