#pragma once
// Writing at the text cursor. Characters go into the 80x25 text screen,
// wrapping past column 80 and scrolling on a line end in row 25. In graphics
// mode they are also drawn as 8x16 cells into the framebuffer at the cursor's
// cell; the picture is never scrolled, so a line end in row 25 keeps the
// cursor in row 25. Callers tell the device afterwards (screen_changed).
#include <cstdint>
#include <string_view>

namespace platform {

// 7 (bell) does nothing, 8 steps back within the row, 10 moves to column 1 of
// the next row, 13 to column 1 of the row; every other code is a character.
void output_char(std::uint8_t code);
void output_text(std::string_view cp437);
void output_line_end();
// Line editing: steps back one cell (to column 80 of the row above from
// column 1) and blanks it; the cursor stays on the blanked cell.
void erase_previous_cell();
// Blank text screen, cursor at (1, 1).
void clear_text_screen();

// Line input over graphics: from here on, the pixels under each cell drawn
// are kept (the first time the cell is drawn), so that the picture can be
// put back; erasing a kept cell puts its pixels back at once.
void begin_keeping_picture();
// Puts back every kept cell and stops keeping.
void restore_kept_picture();

}  // namespace platform
