#pragma once
// Pixel-exact drawing of lines, rectangles, bars and circles into the
// framebuffer, each clipped to it. Coordinates are 64-bit so that shapes far
// outside the screen (or edges pushed there by a depth) neither overflow nor
// cost time: only the visible stretch of a shape is walked.
#include <cstdint>

#include "graphics/fill_patterns.h"
#include "machine/framebuffer.h"

namespace platform::raster {

struct Pen {
  std::uint8_t colour = 15;
  // Walked from the first end point, the high bit first; a clear bit skips
  // the pixel.
  std::uint16_t pattern = 0xFFFF;
  // Thick: three pixels across the line's main axis, centred on it.
  bool thick = false;
};

// The same pixels whichever end comes first (the pattern's phase still
// starts at the first), so a line drawn again in the background colour is
// gone however it was drawn.
void line(Framebuffer& framebuffer, long long x1, long long y1, long long x2, long long y2, const Pen& pen);
// The corners in any order. Thick outlines lie symmetric about the thin one
// and the corners are filled.
void rectangle(Framebuffer& framebuffer, long long left, long long top, long long right, long long bottom,
               const Pen& pen);
// Set pattern bits in `colour`, clear bits in index 0.
void bar(Framebuffer& framebuffer, long long left, long long top, long long right, long long bottom,
         const FillPattern& pattern, std::uint8_t colour);
// The bar, its outline, and the edges receding by `depth` to the right and
// by depth * 3 / 4 upwards: the right side always, the top when `top_on`.
void bar3d(Framebuffer& framebuffer, long long left, long long top, long long right, long long bottom, long long depth,
           bool top_on, const FillPattern& pattern, std::uint8_t fill_colour, const Pen& pen);
// Midpoint circle; radius 0 is one pixel, a negative radius draws nothing.
// Only the pen's colour and thickness count.
void circle(Framebuffer& framebuffer, long long x, long long y, long long radius, const Pen& pen);
void clear(Framebuffer& framebuffer);

}  // namespace platform::raster
