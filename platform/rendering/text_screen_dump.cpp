#include "rendering/text_screen_dump.h"

#include "machine/cp437.h"

namespace platform {

std::string text_screen_utf8(const TextScreen& screen, bool down_to_cursor_row) {
  int rows = down_to_cursor_row ? screen.row : text_rows;
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    std::size_t row_start = out.size();
    std::size_t content_end = row_start;
    for (int column = 1; column <= text_columns; ++column) {
      std::uint8_t code = screen.cell(column, row).character;
      // Character 0 shows as a blank cell.
      append_utf8(out, code == 0 ? U' ' : cp437_to_unicode[code]);
      if (code != ' ' && code != 0) content_end = out.size();
    }
    out.resize(content_end);
    out += '\n';
  }
  return out;
}

}  // namespace platform
