#include "graphics/stroke_font.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "font_files.h"
#include "graphics/chr_file.h"
#include "graphics/data_file.h"
#include "graphics/rasterizer.h"
#include "machine/glyphs.h"
#include "platform/pc_types.h"

namespace platform {
namespace {

constexpr int font_slots = static_cast<int>(std::size(font_file_names));

// Capital height in pixels per size step: at size 4 a capital is 24 pixels.
constexpr int cap_pixels_per_size = 6;
constexpr int bitmap_cell = 8;

// Strokes are thin solid lines.
constexpr std::uint16_t solid_line = 0xFFFF;

// Every stroked font: the file's bytes, read once, and the validated view
// onto them.
struct LoadedFont {
  bool loaded = false;
  std::vector<std::uint8_t> bytes;
  chr::Font font;
};
LoadedFont loaded_fonts[font_slots];

std::int16_t decode_font(int font) {
  LoadedFont& slot = loaded_fonts[font];
  chr::Font parsed;
  switch (chr::decode(slot.bytes, parsed)) {
    case chr::Status::ok: break;
    case chr::Status::invalid: return grInvalidFont;
    case chr::Status::wrong_version: return grInvalidVersion;
  }
  // Another font's file under this font's name is not this font's file.
  if (parsed.font_number != font) return grInvalidFont;
  slot.font = parsed;
  slot.loaded = true;
  return grOk;
}

const chr::Font* stroked_font(int font) {
  if (font < 1 || font >= font_slots || !loaded_fonts[font].loaded) return nullptr;
  return &loaded_fonts[font].font;
}

int clamped_size(const TextStyle& style) { return std::clamp(style.size, 1, 10); }

// Font units to pixels at a size, rounded to nearest (halves away from zero),
// exact in integers so pictures do not depend on floating point.
struct Scale {
  int numerator;
  int denominator;
  int operator()(int units) const {
    long twice = 2L * units * numerator;
    long d = 2L * denominator;
    return static_cast<int>(twice >= 0 ? (twice + denominator) / d : -((-twice + denominator) / d));
  }
};

Scale scale_of(const chr::Font& font, int size) { return {cap_pixels_per_size * size, font.metrics.cap_height}; }

int stroked_width_units(const chr::Font& font, std::string_view text) {
  int units = 0;
  for (const char c : text) units += font.advance(static_cast<unsigned char>(c));
  return units;
}

// Where the text box goes for a justification: the offset of its near edge
// from the anchor, for a box `extent` pixels long. Index 0 left / bottom,
// 1 centre, 2 right / top, as the justification codes number them.
int box_offset(int justification, int extent, bool from_far_edge) {
  int j = std::clamp(justification, 0, 2);
  if (from_far_edge) j = 2 - j;
  return -(extent * j) / 2;
}

// Maps a point of the horizontal text (`along` the text from its start,
// `down` from the capitals' top) to the screen for the style's direction.
struct Placement {
  bool vertical;
  int origin_x, origin_y;  // horizontal: box top-left; vertical: box bottom-left
  int x(int along, int down) const { return vertical ? origin_x + down : origin_x + along; }
  int y(int along, int down) const { return vertical ? origin_y - along : origin_y + down; }
};

Placement place(int x, int y, int width, int height, const TextStyle& style) {
  if (style.direction == 1) {
    // The justification turns with the text: the horizontal setting acts
    // along the text, which reads upwards from its start, and the vertical
    // one across it, the capitals' top facing left.
    return {true, x + box_offset(style.vertical, height, true), y - box_offset(style.horizontal, width, false)};
  }
  return {false, x + box_offset(style.horizontal, width, false), y + box_offset(style.vertical, height, true)};
}

void draw_bitmap_text(Framebuffer& fb, int x, int y, std::string_view text, const TextStyle& style,
                      std::uint8_t colour) {
  const int n = clamped_size(style);
  const Placement at = place(x, y, text_width(text, style), text_height(style), style);
  int pen = 0;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    for (int row = 0; row < bitmap_cell; ++row) {
      const std::uint8_t bits = font0_glyphs_8x8[c][row];
      for (int column = 0; column < bitmap_cell; ++column) {
        if (!(bits & (0x80 >> column))) continue;
        for (int i = 0; i < n; ++i) {
          for (int j = 0; j < n; ++j) {
            int along = pen + column * n + i, down = row * n + j;
            fb.set(at.x(along, down), at.y(along, down), colour);
          }
        }
      }
    }
    pen += bitmap_cell * n;
  }
}

void draw_stroked_text(Framebuffer& fb, const chr::Font& font, int x, int y, std::string_view text,
                       const TextStyle& style, std::uint8_t colour) {
  const Scale scale = scale_of(font, clamped_size(style));
  const bool light = font.light_at(clamped_size(style));
  const raster::Pen pen{colour, solid_line, false};
  const Placement at = place(x, y, text_width(text, style), text_height(style), style);
  const int cap_line = font.metrics.baseline - font.metrics.cap_height;
  int pen_units = 0;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    font.for_each_stroke(
        c,
        [&](const chr::Point* points, int count) {
          int px = 0, py = 0;
          for (int i = 0; i < count; ++i) {
            const int along = scale(pen_units + points[i].x), down = scale(points[i].y - cap_line);
            const int sx = at.x(along, down), sy = at.y(along, down);
            if (i == 0) {
              fb.set(sx, sy, colour);
            } else {
              raster::line(fb, px, py, sx, sy, pen);
            }
            px = sx, py = sy;
          }
        },
        light);
    pen_units += font.advance(c);
  }
}

}  // namespace

std::string_view font_file_name(int font) {
  return font >= 1 && font < font_slots ? font_file_names[font] : std::string_view();
}

std::int16_t load_font(int font, std::string_view first_directory) {
  if (font < 0 || font >= font_slots) return grInvalidFontNum;
  if (font == 0 || loaded_fonts[font].loaded) return grOk;
  switch (read_data_file(font_file_names[font], first_directory, chr::max_file_size, loaded_fonts[font].bytes)) {
    case DataFileStatus::ok: return decode_font(font);
    case DataFileStatus::not_found:
    case DataFileStatus::unreadable: return grFontNotFound;
    case DataFileStatus::too_large: return grInvalidFont;
  }
  return grInvalidFont;
}

void unload_fonts() {
  for (LoadedFont& slot : loaded_fonts) slot.loaded = false;
}

int text_width(std::string_view text, const TextStyle& style) {
  const int n = clamped_size(style);
  if (style.font == 0) return static_cast<int>(text.size()) * bitmap_cell * n;
  const chr::Font* font = stroked_font(style.font);
  return font ? scale_of(*font, n)(stroked_width_units(*font, text)) : 0;
}

int text_height(const TextStyle& style) {
  const int n = clamped_size(style);
  if (style.font == 0) return bitmap_cell * n;
  return stroked_font(style.font) ? cap_pixels_per_size * n : 0;
}

TextBox text_box(int x, int y, std::string_view text, const TextStyle& style) {
  const int width = text_width(text, style), height = text_height(style);
  if (width <= 0 || height <= 0) return {};
  const Placement at = place(x, y, width, height, style);
  if (at.vertical) return {at.origin_x, at.origin_y - width + 1, at.origin_x + height - 1, at.origin_y};
  return {at.origin_x, at.origin_y, at.origin_x + width - 1, at.origin_y + height - 1};
}

void draw_text(Framebuffer& framebuffer, int x, int y, std::string_view text, const TextStyle& style,
               std::uint8_t colour) {
  if (style.font == 0) {
    draw_bitmap_text(framebuffer, x, y, text, style, colour);
  } else if (const chr::Font* font = stroked_font(style.font)) {
    draw_stroked_text(framebuffer, *font, x, y, text, style, colour);
  }
}

}  // namespace platform
