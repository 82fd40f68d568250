#pragma once
// The twelve 8x8 fill patterns of bars, one byte per row, the leftmost pixel
// in the high bit. A pattern is laid on the screen's own grid: pixel (x, y)
// uses bit 7 - (x & 7) of row y & 7, so neighbouring bars join seamlessly.
#include <array>
#include <cstdint>

namespace platform {

constexpr int fill_pattern_count = 12;
using FillPattern = std::array<std::uint8_t, 8>;

// Null for a number outside 0..11.
const FillPattern* fill_pattern(int number);

}  // namespace platform
