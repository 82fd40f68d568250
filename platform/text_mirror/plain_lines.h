#pragma once
// The texts that appeared as plain lines, for screen readers and logs: each
// in UTF-8 without its outer blanks, one a line, never the same line twice
// in a row; a scrolling line only when it starts. Control codes show as their code page 437 glyphs, so a line
// carries no escape sequence.
#include <string>
#include <string_view>

#include "text_mirror/text_mirror.h"

namespace platform {

// A text in UTF-8 without its outer blanks; empty for a blank one.
std::string plain_text(std::string_view cp437);

// Appends to `out` a line for each text of `texts.appeared`; `last_line` is
// the line printed last, kept between calls.
void append_plain_lines(const SettledTexts& texts, std::string& last_line, std::string& out);

}  // namespace platform
