#include "platform/stroke_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/chr_file.h"
#include "platform/glyphs.h"

namespace platform {
namespace {

constexpr std::string_view file_names[] = {"", "TRIPLEX.CHR", "SMALL.CHR", "SANSSERF.CHR", "GOTHIC.CHR"};
constexpr int font_slots = 5;

// Capital height in pixels per size step: at size 4 a capital is 24 pixels.
constexpr int cap_pixels_per_size = 6;
constexpr int bitmap_cell = 8;

constexpr std::int16_t font_not_found = -8;
constexpr std::int16_t invalid_font = -13;
constexpr std::int16_t bad_font_number = -14;
constexpr std::int16_t wrong_version = -18;

// Fixed storage for every stroked font: the file's bytes, read once, and the
// validated view onto them.
struct LoadedFont {
  bool loaded = false;
  std::uint8_t bytes[chr::max_file_size];
  chr::Font font;
};
LoadedFont loaded_fonts[font_slots];

// The file opened for reading, or -1. Only regular files count; a fifo or
// device of that name is not waited on.
int open_regular(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads the whole file into `into`; -1 when it is larger than any valid font
// file (never read then) or cannot be read.
long read_whole(int fd, std::uint8_t* into, std::size_t capacity) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<std::size_t>(info.st_size) > capacity) return -1;
  std::size_t total = 0;
  while (total < capacity) {
    ssize_t got = ::read(fd, into + total, capacity - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  // A file that grew past the limit while being read is no valid font either.
  std::uint8_t extra;
  if (total == capacity && ::read(fd, &extra, 1) > 0) return -1;
  return static_cast<long>(total);
}

std::int16_t load_from(int fd, int font) {
  LoadedFont& slot = loaded_fonts[font];
  long size = read_whole(fd, slot.bytes, sizeof slot.bytes);
  ::close(fd);
  if (size < 0) return invalid_font;
  chr::Font parsed;
  switch (chr::decode({slot.bytes, static_cast<std::size_t>(size)}, parsed)) {
    case chr::Status::ok: break;
    case chr::Status::invalid: return invalid_font;
    case chr::Status::wrong_version: return wrong_version;
  }
  // Another font's file under this font's name is not this font's file.
  if (parsed.font_number != font) return invalid_font;
  slot.font = parsed;
  slot.loaded = true;
  return 0;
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
  for (unsigned char c : text) units += font.advance(c);
  return units;
}

// Thin solid line, clipped to the framebuffer: the pixels of the plain
// Bresenham walk from (x0,y0) to (x1,y1) that lie on the screen, found
// without walking the steps off it, so ink far off the screen costs nothing.
//
// The walk steps along the longer axis every time; after k steps it has
// stepped floor((2·minor·k + major) / (2·major)) times along the shorter one
// (major, minor: the line's extents along the two axes), and its error term
// follows from the two counts. So it can start at its first step on the
// screen and stop after its last.
void line(Framebuffer& fb, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  using Long = long long;
  const Long dx = std::abs(Long{x1} - x0), dy = -std::abs(Long{y1} - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const bool x_major = dx >= -dy;
  const Long major = x_major ? dx : -dy, minor = x_major ? -dy : dx;
  const auto minor_steps = [&](Long k) { return major == 0 ? 0 : (2 * minor * k + major) / (2 * major); };

  // Narrows [low, high], a range of step counts along one axis, to those
  // that keep start + sign·count within 0..extent-1.
  const auto keep_on_screen = [](Long start, int sign, int extent, Long& low, Long& high) {
    low = std::max(low, sign > 0 ? -start : start - (extent - 1));
    high = std::min(high, sign > 0 ? extent - 1 - start : start);
  };
  Long first = 0, last = major;            // steps along the longer axis
  Long minor_low = 0, minor_high = minor;  // and along the shorter one
  keep_on_screen(x_major ? x0 : y0, x_major ? sx : sy, x_major ? fb.width : fb.height, first, last);
  keep_on_screen(x_major ? y0 : x0, x_major ? sy : sx, x_major ? fb.height : fb.width, minor_low, minor_high);
  if (first > last || minor_low > minor_high) return;
  if (minor > 0) {
    // The first k with minor_steps(k) >= m.
    const auto first_reaching = [&](Long m) {
      const Long n = 2 * major * m - major, d = 2 * minor;
      return n <= 0 ? Long{0} : (n + d - 1) / d;
    };
    first = std::max(first, first_reaching(minor_low));
    last = std::min(last, first_reaching(minor_high + 1) - 1);
    if (first > last) return;
  }

  const Long across = minor_steps(first);
  const Long x_steps = x_major ? first : across, y_steps = x_major ? across : first;
  Long x = x0 + sx * x_steps, y = y0 + sy * y_steps;
  Long error = dx * (1 + y_steps) + dy * (1 + x_steps);
  for (Long k = first;; ++k) {
    fb.set(static_cast<int>(x), static_cast<int>(y), colour);
    if (k == last) return;
    const Long twice = 2 * error;
    if (twice >= dy) error += dy, x += sx;
    if (twice <= dx) error += dx, y += sy;
  }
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
  for (unsigned char c : text) {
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
  const Placement at = place(x, y, text_width(text, style), text_height(style), style);
  const int cap_line = font.metrics.baseline - font.metrics.cap_height;
  int pen_units = 0;
  for (unsigned char c : text) {
    font.for_each_stroke(c, [&](const chr::Point* points, int count) {
      int px = 0, py = 0;
      for (int i = 0; i < count; ++i) {
        const int along = scale(pen_units + points[i].x), down = scale(points[i].y - cap_line);
        const int sx = at.x(along, down), sy = at.y(along, down);
        if (i == 0) {
          fb.set(sx, sy, colour);
        } else {
          line(fb, px, py, sx, sy, colour);
        }
        px = sx, py = sy;
      }
    }, light);
    pen_units += font.advance(c);
  }
}

}  // namespace

std::string_view font_file_name(int font) {
  return font >= 1 && font < font_slots ? file_names[font] : std::string_view();
}

std::int16_t load_font(int font, std::string_view first_directory) {
  if (font < 0 || font >= font_slots) return bad_font_number;
  if (font == 0 || loaded_fonts[font].loaded) return 0;
  const std::string name(file_names[font]);
  int fd = -1;
  if (!first_directory.empty()) fd = open_regular(std::string(first_directory) + "/" + name);
  if (fd < 0) fd = open_regular(name);
  if (fd < 0) return font_not_found;
  return load_from(fd, font);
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

void draw_text(Framebuffer& framebuffer, int x, int y, std::string_view text, const TextStyle& style,
               std::uint8_t colour) {
  if (style.font == 0) {
    draw_bitmap_text(framebuffer, x, y, text, style, colour);
  } else if (const chr::Font* font = stroked_font(style.font)) {
    draw_stroked_text(framebuffer, *font, x, y, text, style, colour);
  }
}

}  // namespace platform
