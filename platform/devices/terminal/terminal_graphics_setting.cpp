#include "devices/terminal/terminal_graphics_setting.h"

#include <cstdlib>

namespace platform {
namespace {

struct Named {
  std::string_view name;
  TerminalGraphics graphics;
};

// clang-format off
constexpr Named names[] = {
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
  for (const Named& named : names) {
    if (named.name == name) return named.graphics;
  }
  return std::nullopt;
}

std::string_view terminal_graphics_name(TerminalGraphics graphics) {
  for (const Named& named : names) {
    if (named.graphics == graphics) return named.name;
  }
  return "";
}

std::string accepted_terminal_graphics_names() {
  std::string accepted;
  for (const Named& named : names) {
    if (!accepted.empty()) accepted += ", ";
    accepted += named.name;
  }
  return accepted;
}

std::optional<TerminalGraphics> chosen_terminal_graphics() {
  const char* value = std::getenv(terminal_graphics_variable);
  return terminal_graphics_from_name(value ? value : "");
}

}  // namespace platform
