#pragma once
// How the terminal shows the graphics screen, as KLOPF_TERMINAL_GRAPHICS
// names it: asked of the terminal (auto), one of the pictures, plain lines
// of the texts on the screen (no picture), or none.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TerminalGraphics { automatic, kitty, iterm, sixel, blocks, lines, none };

// Nothing for a name that is none of them; an empty name is automatic.
std::optional<TerminalGraphics> terminal_graphics_from_name(std::string_view name);
std::string_view terminal_graphics_name(TerminalGraphics graphics);
// "auto, kitty, iterm, sixel, blocks, lines, none": for the error message on an unknown name.
std::string accepted_terminal_graphics_names();

// KLOPF_TERMINAL_GRAPHICS from the environment; nothing when it names none.
std::optional<TerminalGraphics> chosen_terminal_graphics();
inline constexpr char terminal_graphics_variable[] = "KLOPF_TERMINAL_GRAPHICS";

}  // namespace platform
