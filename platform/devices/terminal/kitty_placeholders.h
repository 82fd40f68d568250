#pragma once
// kitty's Unicode placeholders: a cell that shows part of an image is the
// character U+10EEEE in a foreground colour naming the image, followed by
// two combining marks naming the cell's row and column within the image.
// To a multiplexer they are plain text, which it keeps, scrolls and
// redraws; kitty draws the image's part over each such cell.
#include <cstddef>
#include <string>

namespace platform {

inline constexpr char32_t kitty_placeholder = 0x10EEEE;
// Rows and columns 0 to 296 have a mark each.
inline constexpr std::size_t kitty_placeholder_mark_count = 297;
extern const char32_t kitty_placeholder_marks[kitty_placeholder_mark_count];

// Appends the placeholder of the image's cell at `row`, `column` (0-based,
// each below kitty_placeholder_mark_count).
void append_kitty_placeholder(std::string& out, int row, int column);

}  // namespace platform
