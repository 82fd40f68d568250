#pragma once
// What a key press in the window means to the program: the PC key codes for
// keys that type no character (characters come as text input), and the
// presses the window keeps for itself.
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>

namespace platform {

struct PcKey {
  std::uint8_t code;
  // An extended key reaches the program as 0 and then `code`, its scan code.
  bool extended;

  bool operator==(const PcKey&) const = default;
};

// The PC key for a press of `key` with `modifiers` held (SDL_Keymod bits), or
// nothing when the press types a character or means nothing to a PC.
std::optional<PcKey> pc_key_for(SDL_Keycode key, std::uint16_t modifiers);

// Ctrl+Break (Ctrl+Pause): the break, never a key.
bool is_break_press(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers);
// Alt+Enter: switches between window and full screen, never a key.
bool is_full_screen_toggle(SDL_Keycode key, std::uint16_t modifiers);
// Ctrl+F5: saves a screenshot, never a key.
bool is_screenshot_press(SDL_Keycode key, std::uint16_t modifiers);

}  // namespace platform
