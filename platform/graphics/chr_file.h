#pragma once
// The stroked-font file (.CHR): writing it (the build-time converter) and
// reading and validating it (the graphics layer). docs/font-files.md gives the
// byte layout. A font holds one glyph for each of the 256 code page 437 codes:
// an advance and a list of strokes, each stroke a polyline of points. A glyph
// has a second, lighter set of strokes for the smallest sizes, where the
// strokes of a heavy font would run together.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::chr {

constexpr char signature[8] = {'K', 'L', 'O', 'P', 'F', 'C', 'H', 'R'};
constexpr std::uint16_t format_version = 2;
constexpr std::size_t header_size = 17;
constexpr std::size_t glyph_entry_size = 4;
constexpr std::size_t light_entry_size = 3;
constexpr std::size_t glyph_count = 256;
constexpr std::size_t glyph_table_offset = header_size;
constexpr std::size_t light_table_offset = glyph_table_offset + glyph_count * glyph_entry_size;
constexpr std::size_t stroke_data_offset = light_table_offset + glyph_count * light_entry_size;
constexpr std::size_t max_stroke_data_size = 0xFFFF;
// No valid file is larger; anything larger is rejected before it is read.
constexpr std::size_t max_file_size = stroke_data_offset + max_stroke_data_size;
constexpr int highest_font_number = 4;
constexpr int largest_size = 10;
// The most drawing one glyph may ask for, so that no font, however made, is
// slow to draw: its points, and its length (each segment counted along its
// longer axis, in font units) in cap heights. A glyph is drawn in about
// length · 6·size / cap height pixels plus two per point, so at most 128 · 60
// + 2 · 1024 pixels at size 10. The converted fonts stay far below (92 points
// and 11.9 cap heights at most, docs/font-files.md).
constexpr int max_points_per_glyph = 1024;
constexpr int max_glyph_length_in_caps = 128;

// Glyph coordinates: x from the pen position to the right (0..advance), y
// downwards from the font's top line (0..baseline + descender).
struct Metrics {
  int cap_height = 0;  // baseline minus the y of the capitals' top
  int baseline = 0;    // y of the baseline
  int descender = 0;   // lowest y minus the baseline
  // Sizes 1 up to this one are drawn with the light strokes; 0: none are.
  int light_up_to_size = 0;
};

struct Point {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
};

struct Glyph {
  std::uint8_t advance = 0;
  std::vector<std::vector<Point>> strokes;
  // For the light sizes; written only when metrics.light_up_to_size > 0
  // (otherwise the light sizes draw `strokes`).
  std::vector<std::vector<Point>> light_strokes = {};
};

// Serialises a font. False, with the reason in `error`, when the glyphs do not
// fit the format (a point outside its glyph's cell, too much stroke data, a
// glyph over the drawing bound ...).
bool encode(int font_number, const Metrics& metrics, const std::array<Glyph, glyph_count>& glyphs,
            std::vector<std::uint8_t>& out, std::string* error = nullptr);

// A file whose font number is not 1..4 is invalid: it is no font's file.
enum class Status { ok, invalid, wrong_version };

// A validated font file, read in place: `bytes` stays owned by the caller.
struct Font {
  int font_number = 0;
  Metrics metrics;
  std::span<const std::uint8_t> bytes;

  int advance(unsigned char code) const { return bytes[glyph_table_offset + code * glyph_entry_size]; }
  // Whether text of this size is drawn with the light strokes.
  bool light_at(int size) const { return size <= metrics.light_up_to_size; }

  // Calls visit(const Point* points, int count) for every stroke of `code`,
  // of its light set when `light`.
  template <class Visit>
  void for_each_stroke(unsigned char code, Visit&& visit, bool light = false) const {
    const std::uint8_t* entry = light ? bytes.data() + light_table_offset + code * light_entry_size
                                      : bytes.data() + glyph_table_offset + code * glyph_entry_size + 1;
    const int strokes = entry[0];
    const std::uint8_t* at = bytes.data() + stroke_data_offset + (entry[1] | (entry[2] << 8));
    Point points[255];
    for (int s = 0; s < strokes; ++s) {
      const int count = *at++;
      for (int i = 0; i < count; ++i, at += 2) points[i] = {at[0], at[1]};
      visit(static_cast<const Point*>(points), count);
    }
  }
};

// Checks every field and every stroke, so that a font that passes can be drawn
// without further checks. `font` is set only on Status::ok.
Status decode(std::span<const std::uint8_t> bytes, Font& font);

}  // namespace platform::chr
