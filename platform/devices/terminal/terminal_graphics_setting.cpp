#include "devices/terminal/terminal_graphics_setting.h"

#include <cstdlib>

#include "devices/named_values.h"

namespace platform {
namespace {

// clang-format off
constexpr NamedValue<TerminalGraphics> names[] = {
    {"auto", TerminalGraphics::automatic},
    {"kitty", TerminalGraphics::kitty},
    {"iterm", TerminalGraphics::iterm},
    {"sixel", TerminalGraphics::sixel},
    {"blocks", TerminalGraphics::blocks},
    {"lines", TerminalGraphics::lines},
    {"none", TerminalGraphics::none},
};
// clang-format on

}  // namespace

std::optional<TerminalGraphics> terminal_graphics_from_name(std::string_view name) {
  if (name.empty()) return TerminalGraphics::automatic;
  return value_named<TerminalGraphics>(names, name);
}

std::string_view terminal_graphics_name(TerminalGraphics graphics) {
  return name_of<TerminalGraphics>(names, graphics);
}

std::string accepted_terminal_graphics_names() { return names_of<TerminalGraphics>(names); }

std::optional<TerminalGraphics> chosen_terminal_graphics() {
  const char* value = std::getenv(terminal_graphics_variable);
  // A string_view must not be built from a null pointer, so an unset variable becomes the empty
  // name, which means automatic.
  return terminal_graphics_from_name(value ? value : "");
}

}  // namespace platform
