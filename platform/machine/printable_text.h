#pragma once
// Text that came from outside the program (a setting, a path, a script
// line, a terminal's answer) made safe to print in a message: valid UTF-8
// is kept as it is; every control character (C0, DEL) and every byte that
// is no UTF-8 is shown as \xNN, a C1 control character as \u00NN, and a
// backslash as \\. Nothing in it can then act on a terminal (no escape
// sequence, no bell, no line end), and the message stays one line.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

// Cut after `max_characters` characters, marked by "...".
std::string printable_text(std::string_view text, std::size_t max_characters = std::numeric_limits<std::size_t>::max());

// The same in double quotes, with `"` shown as \".
std::string quoted_printable_text(std::string_view text,
                                  std::size_t max_characters = std::numeric_limits<std::size_t>::max());

}  // namespace platform
