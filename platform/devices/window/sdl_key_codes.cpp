/*
 * Turns SDL key presses into PC key codes and recognises the presses the window handles itself. A
 * press is tried as a Ctrl letter first, then against a table of fixed keys, then, with Num Lock
 * off, against the keypad table. pc_key_for does not filter out the window's own presses:
 * Alt+Enter still yields Enter and Ctrl+F5 still yields F5, so the caller has to test the
 * predicates first, as WindowDevice::handle does.
 */
#include "devices/window/sdl_key_codes.h"

#include <iterator>

#include "platform/pc_types.h"

namespace platform {
namespace {

struct KeyRow {
  SDL_Keycode key;
  PcKey pc;
};

// Keys that mean the same with or without Shift.
constexpr KeyRow plain_keys[] = {
    {SDLK_RETURN, {key_code::enter, false}},
    {SDLK_KP_ENTER, {key_code::enter, false}},
    {SDLK_RETURN2, {key_code::enter, false}},
    {SDLK_ESCAPE, {key_code::escape, false}},
    {SDLK_BACKSPACE, {key_code::backspace, false}},
    {SDLK_TAB, {key_code::tab, false}},
    {SDLK_F1, {scan_code::f1, true}},
    {SDLK_F2, {scan_code::f2, true}},
    {SDLK_F3, {scan_code::f3, true}},
    {SDLK_F4, {scan_code::f4, true}},
    {SDLK_F5, {scan_code::f5, true}},
    {SDLK_F6, {scan_code::f6, true}},
    {SDLK_F7, {scan_code::f7, true}},
    {SDLK_F8, {scan_code::f8, true}},
    {SDLK_F9, {scan_code::f9, true}},
    {SDLK_F10, {scan_code::f10, true}},
    {SDLK_F11, {scan_code::f11, true}},
    {SDLK_F12, {scan_code::f12, true}},
    {SDLK_UP, {scan_code::up, true}},
    {SDLK_DOWN, {scan_code::down, true}},
    {SDLK_LEFT, {scan_code::left, true}},
    {SDLK_RIGHT, {scan_code::right, true}},
    {SDLK_HOME, {scan_code::home, true}},
    {SDLK_END, {scan_code::end, true}},
    {SDLK_PAGEUP, {scan_code::page_up, true}},
    {SDLK_PAGEDOWN, {scan_code::page_down, true}},
    {SDLK_INSERT, {scan_code::insert, true}},
    {SDLK_DELETE, {scan_code::del, true}},
};

// The keypad's second meaning, while Num Lock is off (with it on they type digits).
constexpr KeyRow keypad_navigation[] = {
    {SDLK_KP_8, {scan_code::up, true}},      {SDLK_KP_2, {scan_code::down, true}},
    {SDLK_KP_4, {scan_code::left, true}},    {SDLK_KP_6, {scan_code::right, true}},
    {SDLK_KP_7, {scan_code::home, true}},    {SDLK_KP_1, {scan_code::end, true}},
    {SDLK_KP_9, {scan_code::page_up, true}}, {SDLK_KP_3, {scan_code::page_down, true}},
    {SDLK_KP_0, {scan_code::insert, true}},  {SDLK_KP_PERIOD, {scan_code::del, true}},
};

// Searches [first, last) in order; a key without a row gives nullopt, which callers take as "no PC
// key".
std::optional<PcKey> find(const KeyRow* first, const KeyRow* last, SDL_Keycode key) {
  for (const KeyRow* row = first; row != last; ++row) {
    if (row->key == key) return row->pc;
  }
  return std::nullopt;
}

// KMOD_CTRL and KMOD_ALT each combine the left and right bits, so either side's key is enough.
bool held(std::uint16_t modifiers, SDL_Keymod which) { return (modifiers & which) != 0; }

}  // namespace

std::optional<PcKey> pc_key_for(SDL_Keycode key, std::uint16_t modifiers) {
  // Ctrl with a letter types the control codes 1-26; with AltGr (Ctrl+Alt on
  // some systems) the letter is a character of the layout instead.
  if (held(modifiers, KMOD_CTRL) && !held(modifiers, KMOD_ALT) && key >= SDLK_a && key <= SDLK_z) {
    // SDL's letter keycodes are consecutive: Ctrl+C adds 2 to ctrl_a, giving 3.
    return PcKey{static_cast<std::uint8_t>(key_code::ctrl_a + (key - SDLK_a)), false};
  }
  // Modifiers are not looked at here, so Ctrl+F1 gives the same code as F1.
  if (auto pc = find(std::begin(plain_keys), std::end(plain_keys), key)) return pc;
  // With Num Lock on the result is empty, and the digit arrives through SDL_TEXTINPUT instead.
  if (!held(modifiers, KMOD_NUM)) return find(std::begin(keypad_navigation), std::end(keypad_navigation), key);
  return std::nullopt;
}

bool is_break_press(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers) {
  // The physical key counts too, for layouts that give it another keycode.
  return held(modifiers, KMOD_CTRL) && (key == SDLK_PAUSE || scancode == SDL_SCANCODE_PAUSE);
}

bool is_full_screen_toggle(SDL_Keycode key, std::uint16_t modifiers) {
  // SDLK_RETURN2 is left out, so with Alt it stays an ordinary Enter.
  return held(modifiers, KMOD_ALT) && (key == SDLK_RETURN || key == SDLK_KP_ENTER);
}

bool is_screenshot_press(SDL_Keycode key, std::uint16_t modifiers) {
  return held(modifiers, KMOD_CTRL) && key == SDLK_F5;
}

}  // namespace platform
