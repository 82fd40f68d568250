#pragma once
// The terminal device (devices/terminal/terminal_device.h) takes the
// terminal over with these sequences and gives it back with the second.
#include <string_view>

namespace platform {

// The alternate screen, no line wrap, a blinking underline cursor, cleared.
inline constexpr std::string_view terminal_take_over = "\x1b[?1049h\x1b[?7l\x1b[3 q\x1b[0m\x1b[2J";
// Default colours and cursor, line wrap on, the screen that was there before.
inline constexpr std::string_view terminal_give_back = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";

}  // namespace platform
