#pragma once
// Bitmap glyphs compiled into the platform: 8x16 for the text screen (all 256
// code page 437 characters) and 8x8 for graphics font 0. One byte per row,
// the leftmost pixel in the high bit.
#include <cstdint>

namespace platform {

extern const std::uint8_t text_glyphs_8x16[256][16];
extern const std::uint8_t font0_glyphs_8x8[256][8];

}  // namespace platform
