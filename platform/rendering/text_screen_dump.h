#pragma once
// The text screen as UTF-8 text: one line per row, trailing blanks trimmed.
#include <string>

#include "machine/text_screen.h"

namespace platform {

// All 25 rows (the recorded screen.txt), or only the rows down to the
// cursor's row (what a device prints when the program ends).
std::string text_screen_utf8(const TextScreen& screen, bool down_to_cursor_row);

}  // namespace platform
