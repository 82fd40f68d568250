#pragma once
// The 80x25 text screen: a code page 437 character and a colour attribute per
// cell (low nibble foreground, high nibble background), and the cursor.
#include <cstdint>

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

  TextCell& cell(int column_1, int row_1) { return cells[row_1 - 1][column_1 - 1]; }
  const TextCell& cell(int column_1, int row_1) const { return cells[row_1 - 1][column_1 - 1]; }
};

}  // namespace platform
