/*
 * Writes stroked fonts to bytes and validates such bytes for drawing in place. The encoder lays
 * down zeroed header and tables, appends the strokes glyph by glyph and fills in each table entry
 * once its strokes are known to fit; the total stroke size goes in last. The decoder works from
 * the header to the tables to the strokes, and reads each part only after the size checks that
 * cover it. Both measure glyphs with the same work counter, so the writer and the reader apply one
 * drawing bound.
 */
#include "graphics/chr_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::chr {
namespace {

// Overwrites two bytes that must already exist, low byte first; it does not grow the vector.
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

unsigned get_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return unsigned{bytes[at]} | (unsigned{bytes[at + 1]} << 8);
}

// What drawing one glyph asks for, added up point by point (see
// max_points_per_glyph).
class GlyphWork {
 public:
  // The limit grows with the font's own scale: a cap height of 40 allows 128 * 40 = 5120 units.
  explicit GlyphWork(const Metrics& metrics) : length_limit_(long{max_glyph_length_in_caps} * metrics.cap_height) {}
  void start_stroke() { in_stroke_ = false; }
  void add(Point p) {
    ++points_;
    // A stroke's first point adds no length, since nothing is drawn between strokes. From (0,0) to
    // (3,10) adds 10, the longer axis.
    if (in_stroke_) length_ += std::max(std::abs(p.x - previous_.x), std::abs(p.y - previous_.y));
    previous_ = p, in_stroke_ = true;
  }
  bool within_bound() const { return points_ <= max_points_per_glyph && length_ <= length_limit_; }

 private:
  long length_limit_;
  long points_ = 0, length_ = 0;
  Point previous_;
  bool in_stroke_ = false;
};

// Gives false so that a caller can record the reason and return in one statement.
bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

bool encode(int font_number, const Metrics& metrics, const std::array<Glyph, glyph_count>& glyphs,
            std::vector<std::uint8_t>& out, std::string* error) {
  if (font_number < 1 || font_number > highest_font_number) return fail(error, "font number outside 1..4");
  // Together these keep cap height, baseline and descender each within one byte, as the header
  // stores them.
  if (metrics.cap_height < 1 || metrics.baseline < metrics.cap_height || metrics.descender < 0 ||
      metrics.baseline + metrics.descender > 255 || metrics.light_up_to_size < 0 ||
      metrics.light_up_to_size > largest_size) {
    return fail(error, "metrics outside the format's range");
  }
  const int bottom = metrics.baseline + metrics.descender;
  // Earlier contents of `out` are discarded. If encoding fails later, `out` is left holding a
  // partial file.
  out.assign(stroke_data_offset, 0);
  std::memcpy(out.data(), signature, sizeof signature);
  put_u16(out, 8, format_version);
  out[10] = static_cast<std::uint8_t>(font_number);
  out[11] = static_cast<std::uint8_t>(metrics.cap_height);
  out[12] = static_cast<std::uint8_t>(metrics.baseline);
  out[13] = static_cast<std::uint8_t>(metrics.descender);
  out[16] = static_cast<std::uint8_t>(metrics.light_up_to_size);

  // Appends one set of strokes; false with the reason when it does not fit.
  // `entry` receives the stroke count and the offset of the first stroke.
  const auto append_strokes = [&](std::size_t code, const Glyph& glyph, const std::vector<std::vector<Point>>& set,
                                  std::size_t entry) {
    // Offsets count from the start of the stroke data, not of the file, and are taken before this
    // set is appended.
    const std::size_t offset = out.size() - stroke_data_offset;
    const std::string which = "glyph " + std::to_string(code) + ": ";
    if (set.size() > 255) return fail(error, which + "over 255 strokes");
    // A fresh counter for each set: the normal and the light strokes of a glyph each have the full
    // allowance.
    GlyphWork work(metrics);
    for (const auto& stroke : set) {
      if (stroke.empty() || stroke.size() > 255) return fail(error, which + "a stroke needs 1..255 points");
      out.push_back(static_cast<std::uint8_t>(stroke.size()));
      work.start_stroke();
      for (Point p : stroke) {
        // Coordinates are unsigned bytes, so only the right and bottom edges need a test.
        if (p.x > glyph.advance || p.y > bottom) return fail(error, which + "point outside its cell");
        out.push_back(p.x);
        out.push_back(p.y);
        work.add(p);
      }
    }
    if (!work.within_bound()) {
      return fail(error, which + "over " + std::to_string(max_points_per_glyph) + " points or longer than " +
                             std::to_string(max_glyph_length_in_caps) + " cap heights");
    }
    // Tested before the entry is written, because this limit is also what makes the offset fit its
    // 16 bits.
    if (out.size() - stroke_data_offset > max_stroke_data_size) return fail(error, "stroke data over 64 KB");
    out[entry] = static_cast<std::uint8_t>(set.size());
    // An empty set stores offset 0, as it has no first stroke to point at.
    put_u16(out, entry + 1, set.empty() ? 0 : static_cast<unsigned>(offset));
    return true;
  };

  for (std::size_t code = 0; code < glyph_count; ++code) {
    const Glyph& glyph = glyphs[code];
    // For code 65 the glyph entry starts at 17 + 65 * 4 = 277 and the light entry at 1041 + 65 * 3
    // = 1236. The light entry has no advance byte, hence entry + 1 for the normal set only.
    const std::size_t entry = glyph_table_offset + code * glyph_entry_size;
    const std::size_t light_entry = light_table_offset + code * light_entry_size;
    out[entry] = glyph.advance;
    if (!append_strokes(code, glyph, glyph.strokes, entry + 1)) return false;
    if (metrics.light_up_to_size > 0) {
      if (!append_strokes(code, glyph, glyph.light_strokes, light_entry)) return false;
    } else {
      // Copies the stroke count and offset, so both entries share one run of stroke data and
      // readers need no special case.
      std::memcpy(&out[light_entry], &out[entry + 1], light_entry_size);  // the same strokes
    }
  }
  put_u16(out, 14, static_cast<unsigned>(out.size() - stroke_data_offset));
  return true;
}

Status decode(std::span<const std::uint8_t> bytes, Font& font) {
  // The length test comes first, so that the signature and the header fields up to byte 16 can be
  // read.
  if (bytes.size() < header_size || std::memcmp(bytes.data(), signature, sizeof signature) != 0) {
    return Status::invalid;
  }
  // The version comes first: another version may lay out the rest differently.
  if (get_u16(bytes, 8) != format_version) return Status::wrong_version;
  const int font_number = bytes[10];
  if (font_number < 1 || font_number > highest_font_number) return Status::invalid;

  // Each value comes from an unsigned byte, so the encoder's tests for negative numbers are not
  // needed here.
  Metrics metrics{bytes[11], bytes[12], bytes[13], bytes[16]};
  if (metrics.cap_height < 1 || metrics.baseline < metrics.cap_height || metrics.baseline + metrics.descender > 255 ||
      metrics.light_up_to_size > largest_size) {
    return Status::invalid;
  }
  if (bytes.size() < stroke_data_offset) return Status::invalid;
  const std::size_t stroke_size = get_u16(bytes, 14);
  // An exact match: both missing and surplus bytes are refused. From here on the tables can be
  // read without bounds tests.
  if (bytes.size() != stroke_data_offset + stroke_size) return Status::invalid;

  const int bottom = metrics.baseline + metrics.descender;
  const std::uint8_t* strokes = bytes.data() + stroke_data_offset;
  // One set of strokes of a glyph: inside the data and the glyph's cell, and
  // within the drawing bound.
  const auto valid_set = [&](int advance, int stroke_count, std::size_t at) {
    GlyphWork work(metrics);
    for (int s = 0; s < stroke_count; ++s) {
      if (at >= stroke_size) return false;
      const std::size_t points = strokes[at++];
      // The whole stroke must fit before any point is read: with 10 bytes of data and `at` at 5,
      // three points would end at 11 and are refused.
      if (points == 0 || at + 2 * points > stroke_size) return false;
      work.start_stroke();
      for (std::size_t p = 0; p < points; ++p, at += 2) {
        if (strokes[at] > advance || strokes[at + 1] > bottom) return false;
        work.add({strokes[at], strokes[at + 1]});
      }
      // Checked stroke by stroke, so a font made to be slow is not slow to refuse either.
      if (!work.within_bound()) return false;
    }
    return true;
  };
  for (std::size_t code = 0; code < glyph_count; ++code) {
    const std::size_t entry = glyph_table_offset + code * glyph_entry_size;
    const std::size_t light_entry = light_table_offset + code * light_entry_size;
    // The light strokes are held to this same advance, as their table has none of its own.
    const int advance = bytes[entry];
    if (!valid_set(advance, bytes[entry + 1], get_u16(bytes, entry + 2)) ||
        !valid_set(advance, bytes[light_entry], get_u16(bytes, light_entry + 1))) {
      return Status::invalid;
    }
  }
  // The font keeps a view of `bytes`, not a copy, so the buffer must outlive it.
  font.font_number = font_number;
  font.metrics = metrics;
  font.bytes = bytes;
  return Status::ok;
}

}  // namespace platform::chr
