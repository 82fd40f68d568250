#pragma once
// Graphics text: the 8x8 bitmap font 0 and the stroked fonts 1..4 loaded from
// their .CHR files, drawn at a size, in a direction, justified on a point.
#include <cstdint>
#include <string_view>

#include "machine/framebuffer.h"

namespace platform {

struct TextStyle {
  int font = 0;        // 0 bitmap, 1 triplex, 2 small, 3 sans-serif, 4 gothic
  int direction = 0;   // 0 horizontal, 1 vertical (reads bottom to top)
  int size = 1;        // 1..10
  int horizontal = 0;  // 0 left, 1 centre, 2 right
  int vertical = 2;    // 0 bottom, 1 centre, 2 top
};

// The .CHR file name of a stroked font ("TRIPLEX.CHR" for 1), or empty.
std::string_view font_file_name(int font);

// Makes stroked font `font` (1..4) ready, loading its file on first use from
// `first_directory` (when not empty) and then the current directory. Returns 0,
// or the error code: -8 file not found, -13 invalid file (also another font's
// file under this font's name), -18 wrong version, -14 no such font number.
// Font 0 is always ready.
std::int16_t load_font(int font, std::string_view first_directory);
// Forgets loaded fonts (on closegraph), so the next start-up loads afresh.
void unload_fonts();

// Draws `text` (code page 437) in `colour` with thin solid strokes, clipped to
// the framebuffer. A stroked font that is not loaded draws nothing.
void draw_text(Framebuffer& framebuffer, int x, int y, std::string_view text, const TextStyle& style,
               std::uint8_t colour);
int text_width(std::string_view text, const TextStyle& style);
int text_height(const TextStyle& style);

// The box, in screen pixels and inclusive, that draw_text places the text's
// capitals in (descenders may reach below it); empty (right < left) when
// nothing would be drawn.
struct TextBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left || bottom < top; }
};
TextBox text_box(int x, int y, std::string_view text, const TextStyle& style);

}  // namespace platform
