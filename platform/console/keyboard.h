#pragma once
// Taking keys from the machine's key queue through the device, with the
// break noticed on every look at the keyboard.
#include <cstdint>

namespace platform {

// True while a code waits. A look that finds nothing directly after another
// such look (no pause between) lets the device idle before it looks again,
// so polling loops sleep (window) or move on in virtual time (headless).
bool key_waiting();
// Waits for a code and takes it: a character, or 0 and then a scan code.
std::uint8_t take_key();
// A pause separates two looks at the keyboard.
void note_pause();

}  // namespace platform
