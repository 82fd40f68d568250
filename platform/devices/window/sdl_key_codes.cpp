#include "devices/window/sdl_key_codes.h"

#include <iterator>

namespace platform {
namespace {

struct KeyRow {
  SDL_Keycode key;
  PcKey pc;
};

constexpr std::uint8_t enter = 13, escape = 27, backspace = 8, tab = 9;

// Keys that mean the same with or without Shift.
constexpr KeyRow plain_keys[] = {
    {SDLK_RETURN, {enter, false}},      {SDLK_KP_ENTER, {enter, false}},
    {SDLK_RETURN2, {enter, false}},     {SDLK_ESCAPE, {escape, false}},
    {SDLK_BACKSPACE, {backspace, false}}, {SDLK_TAB, {tab, false}},
    {SDLK_F1, {59, true}},  {SDLK_F2, {60, true}},  {SDLK_F3, {61, true}},  {SDLK_F4, {62, true}},
    {SDLK_F5, {63, true}},  {SDLK_F6, {64, true}},  {SDLK_F7, {65, true}},  {SDLK_F8, {66, true}},
    {SDLK_F9, {67, true}},  {SDLK_F10, {68, true}}, {SDLK_F11, {133, true}}, {SDLK_F12, {134, true}},
    {SDLK_UP, {72, true}},     {SDLK_DOWN, {80, true}},    {SDLK_LEFT, {75, true}},
    {SDLK_RIGHT, {77, true}},  {SDLK_HOME, {71, true}},    {SDLK_END, {79, true}},
    {SDLK_PAGEUP, {73, true}}, {SDLK_PAGEDOWN, {81, true}}, {SDLK_INSERT, {82, true}},
    {SDLK_DELETE, {83, true}},
};

// The keypad's second meaning, while Num Lock is off (with it on they type digits).
constexpr KeyRow keypad_navigation[] = {
    {SDLK_KP_8, {72, true}}, {SDLK_KP_2, {80, true}}, {SDLK_KP_4, {75, true}},
    {SDLK_KP_6, {77, true}}, {SDLK_KP_7, {71, true}}, {SDLK_KP_1, {79, true}},
    {SDLK_KP_9, {73, true}}, {SDLK_KP_3, {81, true}}, {SDLK_KP_0, {82, true}},
    {SDLK_KP_PERIOD, {83, true}},
};

std::optional<PcKey> find(const KeyRow* first, const KeyRow* last, SDL_Keycode key) {
  for (const KeyRow* row = first; row != last; ++row) {
    if (row->key == key) return row->pc;
  }
  return std::nullopt;
}

bool held(std::uint16_t modifiers, SDL_Keymod which) { return (modifiers & which) != 0; }

}  // namespace

std::optional<PcKey> pc_key_for(SDL_Keycode key, std::uint16_t modifiers) {
  // Ctrl with a letter types the control codes 1-26; with AltGr (Ctrl+Alt on
  // some systems) the letter is a character of the layout instead.
  if (held(modifiers, KMOD_CTRL) && !held(modifiers, KMOD_ALT) && key >= SDLK_a && key <= SDLK_z) {
    return PcKey{static_cast<std::uint8_t>(key - SDLK_a + 1), false};
  }
  if (auto pc = find(std::begin(plain_keys), std::end(plain_keys), key)) return pc;
  if (!held(modifiers, KMOD_NUM)) return find(std::begin(keypad_navigation), std::end(keypad_navigation), key);
  return std::nullopt;
}

bool is_break_press(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers) {
  return held(modifiers, KMOD_CTRL) && (key == SDLK_PAUSE || scancode == SDL_SCANCODE_PAUSE);
}

bool is_full_screen_toggle(SDL_Keycode key, std::uint16_t modifiers) {
  return held(modifiers, KMOD_ALT) && (key == SDLK_RETURN || key == SDLK_KP_ENTER);
}

}  // namespace platform
