// Build-time converter: one Hershey font (.jhf, the glyphs of ASCII 32..126
// in order) into one of our stroked-font files (.CHR, docs/font-files.md),
// placed on code page 437 codes, with the letters and signs the font lacks
// composed from its own glyphs.
//
//   hershey_to_chr FONT_NUMBER STROKE_WEIGHT INPUT.jhf OUTPUT.CHR [LIGHT.jhf LIGHT_UP_TO_SIZE]
//
// STROKE_WEIGHT is how many parallel lines the font draws its stems with
// (1 simplex, 2 duplex, 3 triplex); the composed marks copy it. LIGHT.jhf,
// a single-stroke font of the same design, gives the strokes drawn at sizes
// 1 to LIGHT_UP_TO_SIZE, where the font's own parallel strokes would run
// together; its glyphs are placed in the font's own advances.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/chr_file.h"

namespace {

using platform::chr::Glyph;
using platform::chr::Metrics;
using platform::chr::Point;

// Hershey coordinates: x to the right of the glyph centre, y downwards, the
// capitals from -12 to the baseline at 9 in every font used here.
struct Vec {
  double x, y;
};
using Stroke = std::vector<Vec>;
using Strokes = std::vector<Stroke>;

// How the converted fonts are spaced, in Hershey units. The glyphs are
// narrowed a little and spaced by their ink rather than by the generous
// Hershey side bearings, so that the screens' texts fit their boxes
// (a 16-letter prompt at size 3 in a 270-pixel box, "14760" at size 8 in a
// 200-pixel window).
constexpr double narrowing = 0.85;        // x scale against y
constexpr double letter_gap = 3.0;        // between the ink of two letters
constexpr double light_letter_gap = 2.5;  // the same in a font with light strokes (see LeastAdvances)
constexpr double space_advance = 10.0;    // blank and codes without a glyph
constexpr double digit_advance = 16.0;    // digits share one width: numbers line up
constexpr double file_units_per_hershey_unit = 4.0;
// Filled shapes are hatched this densely: one font unit, under a pixel at
// the largest size (60 pixels to a capital of 84 font units).
constexpr double hatch_step = 1.0 / file_units_per_hershey_unit;
// A closed stroke no wider and no higher than this is a dot, drawn solid.
constexpr double largest_dot = 4.0;

struct Ink {
  double left = std::numeric_limits<double>::max(), top = left;
  double right = std::numeric_limits<double>::lowest(), bottom = right;
  bool empty() const { return left > right; }
  double centre_x() const { return (left + right) / 2; }
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

Ink ink_of(const Strokes& strokes) {
  Ink ink;
  for (const auto& stroke : strokes) {
    for (Vec p : stroke) {
      ink.left = std::min(ink.left, p.x);
      ink.right = std::max(ink.right, p.x);
      ink.top = std::min(ink.top, p.y);
      ink.bottom = std::max(ink.bottom, p.y);
    }
  }
  return ink;
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "hershey_to_chr: %s\n", message.c_str());
  std::exit(1);
}

// A .jhf record: glyph number (5 columns), vertex count (3), then the vertex
// pairs, letters offset from 'R'; the first pair is the left and right
// bearing, " R" lifts the pen. Long records may wrap onto further lines.
std::vector<Strokes> read_jhf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Strokes> glyphs;
  std::size_t at = 0;
  auto skip_line_ends = [&] {
    while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
  };
  for (skip_line_ends(); at < text.size(); skip_line_ends()) {
    if (text.size() - at < 8) die(path + ": truncated record");
    int count = 0;
    try {
      count = std::stoi(text.substr(at + 5, 3));
    } catch (...) {
      die(path + ": bad vertex count in record " + std::to_string(glyphs.size() + 1));
    }
    at += 8;
    std::string pairs;
    while (static_cast<int>(pairs.size()) < 2 * count && at < text.size()) {
      if (text[at] != '\n' && text[at] != '\r') pairs += text[at];
      ++at;
    }
    if (count < 1 || static_cast<int>(pairs.size()) != 2 * count) {
      die(path + ": record " + std::to_string(glyphs.size() + 1) + " is short");
    }
    Strokes strokes(1);
    for (std::size_t i = 1; std::cmp_less(i, count); ++i) {
      char cx = pairs[2 * i], cy = pairs[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        strokes.emplace_back();
      } else {
        strokes.back().push_back({double(cx - 'R'), double(cy - 'R')});
      }
    }
    std::erase_if(strokes, [](const Stroke& s) { return s.empty(); });
    glyphs.push_back(std::move(strokes));
  }
  return glyphs;
}

Strokes moved(Strokes strokes, double dx, double dy) {
  for (auto& stroke : strokes)
    for (auto& p : stroke) p = {p.x + dx, p.y + dy};
  return strokes;
}

Strokes scaled(Strokes strokes, double factor, Vec centre) {
  for (auto& stroke : strokes)
    for (auto& p : stroke) p = {centre.x + (p.x - centre.x) * factor, centre.y + (p.y - centre.y) * factor};
  return strokes;
}

// Squeezed vertically towards y = `fixed`, so that `from` moves to `to`.
Strokes squeezed(Strokes strokes, double fixed, double from, double to) {
  const double factor = (to - fixed) / (from - fixed);
  for (auto& stroke : strokes)
    for (auto& p : stroke) p.y = fixed + (p.y - fixed) * factor;
  return strokes;
}

// Turned half round about `centre`: a sign hung upside down.
Strokes turned(Strokes strokes, Vec centre) {
  for (auto& stroke : strokes)
    for (auto& p : stroke) p = {2 * centre.x - p.x, 2 * centre.y - p.y};
  return strokes;
}

void append(Strokes& to, const Strokes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A polyline drawn as the font draws its stems: `weight` copies side by side.
Strokes with_weight(const Strokes& shape, int weight) {
  Strokes out;
  for (int w = 0; w < weight; ++w) append(out, moved(shape, w - (weight - 1) / 2.0, 0));
  return out;
}

bool closed(const Stroke& stroke) {
  return stroke.size() > 2 && stroke.front().x == stroke.back().x && stroke.front().y == stroke.back().y;
}

// The inside of a closed stroke, hatched with horizontal lines close enough
// to read as solid at every size (even-odd rule).
Strokes hatched(const Stroke& outline) {
  Strokes lines;
  const Ink ink = ink_of({outline});
  // Stepped by adding, as the fonts have always been made: a count of rows
  // would round the heights differently.
  double y = ink.top + hatch_step / 2;
  while (y < ink.bottom) {
    std::vector<double> crossings;
    for (std::size_t i = 1; i < outline.size(); ++i) {
      const Vec a = outline[i - 1], b = outline[i];
      if ((a.y <= y) != (b.y <= y)) crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      lines.push_back({{crossings[i], y}, {crossings[i + 1], y}});
    }
    y += hatch_step;
  }
  return lines;
}

// Dots drawn solid: the Hershey fonts draw a dot as a small closed outline
// (with a smaller one inside in the heavy fonts), which shows hollow at the
// large sizes. Every closed stroke no larger than a dot gets its inside filled.
Strokes with_solid_dots(const Strokes& glyph) {
  Strokes out = glyph;
  for (const Stroke& stroke : glyph) {
    const Ink ink = ink_of({stroke});
    if (closed(stroke) && ink.width() <= largest_dot && ink.height() <= largest_dot) append(out, hatched(stroke));
  }
  return out;
}

// The lines of a font that the marks and composed letters are placed by.
struct Lines {
  double cap_top, baseline, x_height_top;
};

// The strokes of a glyph that lie wholly above the x-height: the dot of an i.
bool above_x_height(const Stroke& stroke, const Lines& lines) {
  return std::all_of(stroke.begin(), stroke.end(), [&](Vec p) { return p.y < lines.x_height_top - 1; });
}

// The dot of the font's own "i", centred on x 0, kept at its own height.
Strokes dot_of(const Strokes& i_glyph, const Lines& lines) {
  Strokes dot;
  for (const auto& stroke : i_glyph) {
    if (above_x_height(stroke, lines)) dot.push_back(stroke);
  }
  if (dot.empty()) die("the font's i has no dot to compose umlauts from");
  return moved(dot, -ink_of(dot).centre_x(), 0);
}

// The i without its dot, for the i with an accent.
Strokes dotless(const Strokes& i_glyph, const Lines& lines) {
  Strokes stem;
  for (const auto& stroke : i_glyph) {
    if (!above_x_height(stroke, lines)) stem.push_back(stroke);
  }
  return stem;
}

// The accents, as polylines centred on x 0 with their foot on y 0, about
// three and a half Hershey units high (a lower-case letter's accent).
enum class Mark { diaeresis, acute, grave, circumflex, tilde, ring };

Strokes mark_shape(Mark mark) {
  switch (mark) {
    case Mark::acute: return {{{-1.5, 0}, {2, -3.5}}};
    case Mark::grave: return {{{1.5, 0}, {-2, -3.5}}};
    case Mark::circumflex: return {{{-3.5, 0}, {0, -3.5}, {3.5, 0}}};
    case Mark::tilde: return {{{-4, -0.5}, {-3, -2}, {-1.5, -2.5}, {1.5, -1}, {3, -1}, {4, -2.5}}};
    case Mark::ring: {
      constexpr double radius = 1.75;
      constexpr int steps = 16;
      Stroke circle;
      for (int step = 0; step <= steps; ++step) {
        const double angle = 2 * std::acos(-1.0) * step / steps;
        circle.push_back({radius * std::cos(angle), -radius - radius * std::sin(angle)});
      }
      return {circle};
    }
    case Mark::diaeresis: break;
  }
  return {};
}

// A cedilla hanging from the foot of the base letter (at y 0).
Strokes cedilla_shape() { return {{{0.5, 0}, {-0.5, 2.5}, {1, 2.5}, {2, 3.5}, {1.5, 4.5}, {-1.5, 5}}}; }

// Makes the composed glyphs and the corrected signs for one font's glyphs.
class Composer {
 public:
  Composer(const std::vector<Strokes>& glyphs, int weight) : weight_(weight) {
    const Ink capital = ink_of(glyphs['H']);
    lines_ = {capital.top, capital.bottom, ink_of(glyphs['x']).top};
    dot_ = dot_of(glyphs['i'], lines_);
  }

  // A mark of the font's weight, its foot at y 0.
  Strokes mark(Mark which) const {
    if (which == Mark::diaeresis) return dot_;
    return with_weight(mark_shape(which), weight_);
  }

  // The letter with a mark above it. On a lower-case letter the mark sits
  // where the i has its dot; on a capital it is smaller and the letter is
  // squeezed down beneath it, so that the mark stays inside the capitals'
  // height: text placed by its top keeps the whole letter.
  Strokes accented(const Strokes& base, Mark which, bool capital) const {
    const Ink base_ink = ink_of(base);
    const Ink dot_ink = ink_of(dot_);
    Strokes shape = mark(which);
    Strokes letter = base;
    if (capital) {
      shape = scaled(shape, capital_mark_scale, {0, ink_of(shape).top});
      shape = moved(shape, 0, lines_.cap_top - ink_of(shape).top);
      letter = squeezed(base, lines_.baseline, base_ink.top, ink_of(shape).bottom + capital_mark_gap);
    } else {
      // Centred on the height of the i's dot.
      const Ink ink = ink_of(shape);
      shape = moved(shape, 0, (dot_ink.top + dot_ink.bottom) / 2 - (ink.top + ink.bottom) / 2);
    }
    const double centre = base_ink.centre_x();
    Strokes out = letter;
    if (which == Mark::diaeresis) {
      // The dots apart by a share of the letter's width, and never closer
      // than a gap between them.
      const double share = capital ? capital_dot_spread : small_dot_spread;
      const double spread = std::max(ink_of(shape).width() / 2 + dot_gap / 2, share * base_ink.width());
      append(out, moved(shape, centre - spread, 0));
      append(out, moved(shape, centre + spread, 0));
    } else {
      append(out, moved(shape, centre, 0));
    }
    return out;
  }

  Strokes with_cedilla(const Strokes& base) const {
    Strokes out = base;
    append(out, moved(with_weight(cedilla_shape(), weight_), ink_of(base).centre_x(), lines_.baseline));
    return out;
  }

  // The caret: a circumflex standing on its own, from the capitals' top.
  Strokes caret() const {
    const Strokes shape = with_weight(mark_shape(Mark::circumflex), weight_);
    const Strokes big = scaled(shape, caret_scale, {0, 0});
    return moved(big, 0, lines_.cap_top - ink_of(big).top);
  }

  // The grave accent standing on its own, from the capitals' top.
  Strokes grave() const {
    const Strokes shape = with_weight(mark_shape(Mark::grave), weight_);
    return moved(shape, 0, lines_.cap_top - ink_of(shape).top);
  }

  // A sign hung upside down about the middle of the x-height, so that its
  // dot comes to the x-height and its stroke hangs below the baseline.
  Strokes inverted(const Strokes& sign) const { return turned(sign, {ink_of(sign).centre_x(), x_middle()}); }

  // Two of a sign side by side at `factor` of its size, centred on the
  // x-height's middle: the guillemets from < and >.
  Strokes doubled(const Strokes& sign, double factor) const {
    const Ink ink = ink_of(sign);
    const Vec centre = {ink.centre_x(), (ink.top + ink.bottom) / 2};
    Strokes small = scaled(sign, factor, centre);
    small = moved(small, 0, x_middle() - centre.y);
    const double half = ink.width() * factor * 0.6;
    Strokes out = moved(small, -half, 0);
    append(out, moved(small, half, 0));
    return out;
  }

  // A sign at `factor` of its size with its top on the capitals' top: a
  // superscript.
  Strokes superscript(const Strokes& sign, double factor) const {
    const Ink ink = ink_of(sign);
    const Strokes small = scaled(sign, factor, {ink.centre_x(), ink.top});
    return moved(small, 0, lines_.cap_top - ink.top);
  }

  // The ring of the å standing on its own, from the capitals' top: a degree sign.
  Strokes degree() const {
    const Strokes shape = with_weight(mark_shape(Mark::ring), weight_);
    return moved(shape, 0, lines_.cap_top - ink_of(shape).top);
  }

  // The plus raised, with a bar of its width beneath: the plus-minus sign.
  Strokes plus_minus(const Strokes& plus) const {
    const Ink ink = ink_of(plus);
    constexpr double lift = 2;
    Strokes out = moved(plus, 0, -lift);
    out.push_back({{ink.left, ink.bottom + lift / 2}, {ink.right, ink.bottom + lift / 2}});
    return out;
  }

  // The full stop lifted to the middle of the x-height: the middle dot.
  Strokes middle_dot(const Strokes& stop) const {
    const Ink ink = ink_of(stop);
    return moved(stop, 0, x_middle() - (ink.top + ink.bottom) / 2);
  }

  const Lines& lines() const { return lines_; }

 private:
  // The middle of the lower-case letters' height.
  double x_middle() const { return (lines_.x_height_top + lines_.baseline) / 2; }

  static constexpr double capital_mark_scale = 0.9;
  static constexpr double capital_mark_gap = 1.5;  // between a capital's mark and the letter
  static constexpr double capital_dot_spread = 0.15, small_dot_spread = 0.22;
  static constexpr double dot_gap = 3;  // the least room between the two dots
  static constexpr double caret_scale = 1.3;
  int weight_;
  Lines lines_;
  Strokes dot_;
};

// The sharp s, drawn for these fonts' proportions (ascender at the cap line
// -12, x-height -5, baseline 9): a stem rising into a narrow upper bowl that
// returns to the waist, and a wider lower bowl closing towards the stem.
Strokes sharp_s(int weight) {
  const Stroke upper = {{-5, 9},  {-5, -6},  {-4.5, -9}, {-3, -11}, {-1, -12}, {1, -12},
                        {3, -11}, {4, -9.5}, {4, -7.5},  {3, -5.5}, {1, -4.5}, {-1, -4.2}};
  const Stroke lower = {{-1, -4.2}, {2, -4},    {4, -2.5}, {5.2, -0.5}, {5.5, 2},
                        {5, 5},     {3.8, 7.3}, {2, 8.7},  {0, 9},      {-2, 8.3}};
  return with_weight(Strokes{upper, lower}, weight);
}

// Letters of code page 437 made of a base letter and a mark.
struct Accented {
  unsigned char code;
  char base;  // an i takes its mark in place of its dot
  Mark mark;
  bool capital;
};
constexpr Accented accented_letters[] = {
    {0x81, 'u', Mark::diaeresis, false},  {0x82, 'e', Mark::acute, false},      {0x83, 'a', Mark::circumflex, false},
    {0x84, 'a', Mark::diaeresis, false},  {0x85, 'a', Mark::grave, false},      {0x86, 'a', Mark::ring, false},
    {0x88, 'e', Mark::circumflex, false}, {0x89, 'e', Mark::diaeresis, false},  {0x8A, 'e', Mark::grave, false},
    {0x8B, 'i', Mark::diaeresis, false},  {0x8C, 'i', Mark::circumflex, false}, {0x8D, 'i', Mark::grave, false},
    {0x8E, 'A', Mark::diaeresis, true},   {0x8F, 'A', Mark::ring, true},        {0x90, 'E', Mark::acute, true},
    {0x93, 'o', Mark::circumflex, false}, {0x94, 'o', Mark::diaeresis, false},  {0x95, 'o', Mark::grave, false},
    {0x96, 'u', Mark::circumflex, false}, {0x97, 'u', Mark::grave, false},      {0x98, 'y', Mark::diaeresis, false},
    {0x99, 'O', Mark::diaeresis, true},   {0x9A, 'U', Mark::diaeresis, true},   {0xA0, 'a', Mark::acute, false},
    {0xA1, 'i', Mark::acute, false},      {0xA2, 'o', Mark::acute, false},      {0xA3, 'u', Mark::acute, false},
    {0xA4, 'n', Mark::tilde, false},      {0xA5, 'N', Mark::tilde, true},
};

// Capitals are six pixels tall at size 1, where a glyph takes two columns at
// least (one of ink, one free) and a blank three.
constexpr int smallest_cap_pixels = 6;
constexpr int smallest_glyph_pixels = 2;
constexpr int smallest_blank_pixels = 3;

// Glyphs whose single strokes run together in the few pixels of size 1 (an
// e would read as an a, a V as a Y, the flat-topped 3 as a J, a 9 as a 3),
// drawn there from these pixels instead. The digits are all drawn: in three
// columns each differs from every other in three pixels at least, and the
// 6 from the b, so that a version or a date reads right.
// rows from `first_row` (0: the capitals' top row, 6: the baseline), '#'
// for ink, up to the first empty entry.
struct PixelGlyph {
  unsigned char code;
  int first_row;
  std::array<const char*, 10> rows;
};
constexpr PixelGlyph pixel_glyphs[] = {
    {'a', 2, {"##.", "..#", ".##", "#.#", ".##"}},
    {'e', 2, {".#.", "#.#", "###", "#..", ".##"}},
    {'s', 2, {".##", "#..", ".#.", "..#", "##."}},
    {'v', 2, {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'V', 0, {"#.#", "#.#", "#.#", "#.#", "#.#", ".#.", ".#."}},
    {'0', 0, {".#.", "#.#", "#.#", "#.#", "#.#", "#.#", ".#."}},
    {'1', 0, {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'2', 0, {"##.", "..#", "..#", ".#.", "#..", "#..", "###"}},
    {'3', 0, {"##.", "..#", "..#", ".#.", "..#", "..#", "##."}},
    {'4', 0, {"#.#", "#.#", "#.#", "###", "..#", "..#", "..#"}},
    {'5', 0, {"###", "#..", "#..", "##.", "..#", "..#", "##."}},
    {'6', 0, {".##", "#..", "#..", "##.", "#.#", "#.#", ".#."}},
    {'7', 0, {"###", "..#", "..#", ".#.", ".#.", ".#.", ".#."}},
    {'8', 0, {".#.", "#.#", "#.#", ".#.", "#.#", "#.#", ".#."}},
    {'9', 0, {".#.", "#.#", "#.#", ".##", "..#", "..#", "##."}},
    {'"', 0, {"#.#", "#.#"}},
    {'#', 1, {"#.#", "###", "#.#", "###", "#.#"}},
    {'=', 2, {"###", "...", "###"}},
    {'$', -1, {".#.", ".##", "#..", "#..", ".#.", "..#", "..#", "##.", ".#."}},
    {'@', 0, {".##.", "#..#", "#.##", "#.##", "#...", "#...", ".##."}},
    {'(', -1, {".#", "#.", "#.", "#.", "#.", "#.", "#.", "#.", "#.", ".#"}},
    {')', -1, {"#.", ".#", ".#", ".#", ".#", ".#", ".#", ".#", ".#", "#."}},
    {'[', -1, {"##", "#.", "#.", "#.", "#.", "#.", "#.", "#.", "#.", "##"}},
    {']', -1, {"##", ".#", ".#", ".#", ".#", ".#", ".#", ".#", ".#", "##"}},
    {'{', -1, {".#", "#.", "#.", "#.", "#.", "#.", "#.", "#.", "#.", ".#"}},
    {'}', -1, {"#.", ".#", ".#", ".#", ".#", ".#", ".#", ".#", ".#", "#."}},
    {0xE1, 0, {".#.", "#.#", "#.#", "##.", "#.#", "#.#", "##."}},  // ß
    {0xAD, 2, {"#", ".", "#", "#", "#", "#", "#", "#"}},           // ¡
    {0xA8, 2, {".#.", "...", ".#.", "#..", "#..", "#.#", ".#."}},  // ¿
};

// The marks of the accented letters at size 1: two rows above the letter.
struct PixelMark {
  Mark mark;
  std::array<const char*, 2> rows;
};
constexpr PixelMark pixel_marks[] = {
    {Mark::diaeresis, {"#.#", "..."}},  {Mark::acute, {"..#", ".#."}}, {Mark::grave, {"#..", ".#."}},
    {Mark::circumflex, {".#.", "#.#"}}, {Mark::tilde, {".##", "##."}}, {Mark::ring, {"###", "#.#"}},
};

// The light strokes of the smallest size: fitted to its pixels (`pixel`
// font units apart), so that a glyph has the same pixels wherever it falls,
// with a free column before the next glyph's ink.
class SmallSize {
 public:
  // `cap_top`: the Hershey y of the capitals' top; `cap_line`, `bottom`: the
  // file's y of the capitals' top and of the lowest point.
  SmallSize(double cap_top, double baseline, int cap_line, int bottom, int pixel)
      : cap_top_(cap_top), baseline_(baseline), cap_line_(cap_line), bottom_(bottom), pixel_(pixel) {}

  // Strokes in Hershey units fitted to the pixels, their ink narrowed where
  // needed to leave the free column, and centred in the advance.
  std::vector<std::vector<Point>> fitted(const Strokes& strokes, int advance) const {
    const Ink ink = ink_of(strokes);
    const double unit = file_units_per_hershey_unit;
    const int room = columns_for_ink(advance);
    const double width = ink.width() * narrowing * unit / pixel_;
    const int columns = std::min(room, static_cast<int>(std::lround(width)) + 1);
    const double factor = width > 0 ? (columns - 1) / width : 1.0;
    const int first = first_column(advance, columns);
    std::vector<std::vector<Point>> out;
    for (const auto& stroke : strokes) {
      std::vector<Point> points;
      for (Vec p : stroke) {
        const long column = first + std::lround((p.x - ink.left) * narrowing * unit / pixel_ * factor);
        const long row = std::lround((p.y - cap_top_) * unit / pixel_);
        points.push_back(point(static_cast<int>(column), static_cast<int>(row), advance));
      }
      out.push_back(std::move(points));
    }
    return out;
  }

  // A drawn glyph's pixels, centred in the advance.
  std::vector<std::vector<Point>> drawn(const PixelGlyph& glyph, int advance) const {
    std::vector<std::vector<Point>> out;
    const int columns = static_cast<int>(std::string_view(glyph.rows[0]).size());
    const int first = first_column(advance, columns);
    for (std::size_t r = 0; r < glyph.rows.size() && glyph.rows[r]; ++r) {
      add_runs(out, glyph.rows[r], first, glyph.first_row + static_cast<int>(r), advance);
    }
    return out;
  }

  // A letter and its mark: the mark in the two rows above the letter, which
  // a capital is squeezed down to leave free.
  std::vector<std::vector<Point>> accented(const Strokes& base, const PixelGlyph* drawn_base, Mark mark, bool capital,
                                           int advance) const {
    const int mark_rows = 2;
    std::vector<std::vector<Point>> out;
    if (drawn_base) {
      out = drawn(*drawn_base, advance);
    } else {
      const Ink ink = ink_of(base);
      out = fitted(capital ? squeezed(base, baseline_, ink.top, cap_top_ + mark_rows * pixel_units()) : base, advance);
    }
    int left = 255, right = 0, top_row = smallest_cap_pixels;
    for (const auto& stroke : out) {
      for (Point p : stroke) {
        left = std::min(left, p.x / pixel_), right = std::max(right, p.x / pixel_);
        top_row = std::min(top_row, (p.y - cap_line_) / pixel_);
      }
    }
    for (const PixelMark& m : pixel_marks) {
      if (m.mark != mark) continue;
      for (std::size_t r = 0; r < m.rows.size(); ++r) {
        std::string row = m.rows[r];
        // The dots of a diaeresis stand over the letter's outer columns.
        if (mark == Mark::diaeresis && right - left + 1 > 3 && r == 0) {
          row.assign(static_cast<std::size_t>(right - left) + 1, '.');
          row.front() = '#';
          row.back() = '#';
        }
        const int first = left + (right - left + 1 - static_cast<int>(row.size())) / 2;
        add_runs(out, row, first, top_row - mark_rows + static_cast<int>(r), advance);
      }
    }
    return out;
  }

 private:
  // Pixels the ink may take: all whole ones of the advance but one.
  int columns_for_ink(int advance) const { return std::max(1, advance / pixel_ - 1); }
  // The first column of ink `columns` wide, centred after the free column.
  int first_column(int advance, int columns) const { return std::max(0, 1 + (columns_for_ink(advance) - columns) / 2); }
  double pixel_units() const { return pixel_ / file_units_per_hershey_unit; }
  Point point(int column, int row, int advance) const {
    return {static_cast<std::uint8_t>(std::clamp(column * pixel_, 0, advance)),
            static_cast<std::uint8_t>(std::clamp(cap_line_ + row * pixel_, 0, bottom_))};
  }
  // One stroke for each run of '#' in `row`, its first character in `first`.
  void add_runs(std::vector<std::vector<Point>>& out, std::string_view row, int first, int row_number,
                int advance) const {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] != '#' || (c > 0 && row[c - 1] == '#')) continue;
      std::size_t end = c;
      while (end + 1 < row.size() && row[end + 1] == '#') ++end;
      std::vector<Point> run{point(first + static_cast<int>(c), row_number, advance)};
      if (end > c) run.push_back(point(first + static_cast<int>(end), row_number, advance));
      out.push_back(std::move(run));
    }
  }

  double cap_top_, baseline_;
  int cap_line_, bottom_, pixel_;
};

const PixelGlyph* pixel_glyph(int code) {
  for (const PixelGlyph& glyph : pixel_glyphs) {
    if (glyph.code == code) return &glyph;
  }
  return nullptr;
}

const Accented* accented_letter(int code) {
  for (const Accented& a : accented_letters) {
    if (a.code == code) return &a;
  }
  return nullptr;
}

// The 256 glyphs of one font from its .jhf glyphs, in Hershey units.
std::vector<Strokes> glyph_set(const std::vector<Strokes>& jhf, int weight) {
  constexpr std::size_t first_code = 32, last_code = 126;
  std::vector<Strokes> glyphs(256);
  for (std::size_t code = first_code; code <= last_code; ++code) glyphs[code] = with_solid_dots(jhf[code - first_code]);
  const Composer compose(glyphs, weight);

  // The Hershey fonts draw ^ as an up arrow and ` as an opening quote; code
  // page 437 has a caret and a grave accent there.
  glyphs['^'] = compose.caret();
  glyphs['`'] = compose.grave();

  const Strokes dotless_i = dotless(glyphs['i'], compose.lines());
  for (const Accented& a : accented_letters) {
    const Strokes& base = a.base == 'i' ? dotless_i : glyphs[static_cast<unsigned char>(a.base)];
    glyphs[a.code] = compose.accented(base, a.mark, a.capital);
  }
  glyphs[0x80] = compose.with_cedilla(glyphs['C']);
  glyphs[0x87] = compose.with_cedilla(glyphs['c']);
  glyphs[0xE1] = sharp_s(weight);
  glyphs[0xAD] = compose.inverted(glyphs['!']);      // ¡
  glyphs[0xA8] = compose.inverted(glyphs['?']);      // ¿
  glyphs[0xAE] = compose.doubled(glyphs['<'], 0.6);  // «
  glyphs[0xAF] = compose.doubled(glyphs['>'], 0.6);  // »
  glyphs[0xF1] = compose.plus_minus(glyphs['+']);
  glyphs[0xF8] = compose.degree();
  glyphs[0xFA] = compose.middle_dot(glyphs['.']);
  glyphs[0xFD] = compose.superscript(glyphs['2'], 0.5);
  return glyphs;
}

// A command-line number; 0 when the word is none.
int whole_number(std::string_view word) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() ? value : 0;
}

struct Arguments {
  int font_number = 0;
  int weight = 0;
  std::string input, output;
  std::string light_input;  // empty: no light strokes
  int light_up_to_size = 0;
  bool with_light() const { return !light_input.empty(); }
};

Arguments parsed_arguments(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    die("usage: hershey_to_chr FONT_NUMBER STROKE_WEIGHT INPUT.jhf OUTPUT.CHR [LIGHT.jhf LIGHT_UP_TO_SIZE]");
  }
  Arguments a;
  a.font_number = whole_number(argv[1]);
  a.weight = whole_number(argv[2]);
  a.input = argv[3];
  a.output = argv[4];
  if (a.font_number < 1 || a.font_number > platform::chr::highest_font_number) die("font number must be 1..4");
  if (a.weight < 1 || a.weight > 3) die("stroke weight must be 1..3");
  if (argc == 7) {
    a.light_input = argv[5];
    a.light_up_to_size = whole_number(argv[6]);
    if (a.light_up_to_size < 1 || a.light_up_to_size > platform::chr::largest_size) {
      die("the light strokes' largest size must be 1..10");
    }
  }
  return a;
}

// A .jhf file's glyphs placed on code page 437 with the composed ones added.
std::vector<Strokes> code_page_glyphs(const std::string& path, int weight) {
  std::vector<Strokes> jhf = read_jhf(path);
  if (jhf.size() < 95) die(path + ": fewer than 95 glyphs");
  return glyph_set(jhf, weight);
}

// Where the font stands in the file's coordinates: y from the highest point
// of any glyph, x from the pen position, both in finer units so the
// narrowing stays smooth.
struct Frame {
  double cap_top = 0, baseline = 0;  // Hershey y of the capitals' top and foot
  double top = 0, bottom = 0;        // Hershey y of the highest and lowest ink
  int file_y(double y) const { return static_cast<int>(std::lround((y - top) * file_units_per_hershey_unit)); }
};

Frame frame_of(const std::vector<Strokes>& glyphs, const std::vector<Strokes>& light) {
  const Ink capital = ink_of(glyphs['H']);
  Frame frame;
  frame.cap_top = capital.top;
  frame.baseline = capital.bottom;
  double top = frame.cap_top, bottom = frame.baseline;
  for (const std::vector<Strokes>* set : {&glyphs, &light}) {
    for (const auto& g : *set) {
      const Ink ink = ink_of(g);
      if (!ink.empty()) top = std::min(top, ink.top), bottom = std::max(bottom, ink.bottom);
    }
  }
  frame.top = std::floor(top);
  frame.bottom = bottom;
  return frame;
}

// The least advances of a font with light strokes, in Hershey units: of a
// glyph drawn from pixels at size 1 (its columns and a free one), of any
// other glyph, and of a blank.
struct LeastAdvances {
  double pixel = 0;  // one pixel at size 1; 0: no least advances
  double glyph = 0, blank = 0;
  // Between the ink of two letters: a little less where those least
  // advances widen the narrow glyphs, so that a text keeps its width.
  double letter_gap = ::letter_gap;
  double of(std::size_t code) const {
    const PixelGlyph* drawn = pixel_glyph(static_cast<int>(code));
    const auto columns = drawn ? std::string_view(drawn->rows[0]).size() + 1 : 0;
    return std::max(glyph, pixel * static_cast<double>(columns));
  }
};

// One glyph of the font at its own weight, narrowed and centred in its
// advance, which is `least` wide at least.
Glyph converted(const Strokes& strokes, std::size_t code, const Frame& frame, const LeastAdvances& least) {
  const double unit = file_units_per_hershey_unit;
  Glyph glyph;
  const Ink ink = ink_of(strokes);
  if (ink.empty()) {
    glyph.advance = static_cast<std::uint8_t>(std::lround(std::max(space_advance, least.blank) * unit));
    return glyph;
  }
  const bool digit = code >= '0' && code <= '9';
  const double width = ink.width() * narrowing;
  const double advance = std::max({digit ? digit_advance : 0.0, least.of(code), width + least.letter_gap});
  const double left_margin = (advance - width) / 2;
  glyph.advance = static_cast<std::uint8_t>(std::lround(advance * unit));
  for (const auto& stroke : strokes) {
    std::vector<Point> points;
    for (Vec p : stroke) {
      const long x = std::lround(((p.x - ink.left) * narrowing + left_margin) * unit);
      points.push_back({static_cast<std::uint8_t>(std::clamp(x, 0L, long(glyph.advance))),
                        static_cast<std::uint8_t>(frame.file_y(p.y))});
    }
    glyph.strokes.push_back(std::move(points));
  }
  return glyph;
}

// Gives every glyph the light strokes drawn at the small sizes: the
// single-stroke font's glyph fitted to the pixels in the glyph's own advance.
void add_light_strokes(std::array<Glyph, platform::chr::glyph_count>& out, const std::vector<Strokes>& light,
                       const Frame& frame, const std::string& light_path) {
  const Ink light_capital = ink_of(light['H']);
  if (light_capital.top != frame.cap_top || light_capital.bottom != frame.baseline) {
    die(light_path + ": its capitals do not stand on the same lines");
  }
  // Font units per pixel at size 1, where the capitals are six pixels tall.
  const double cap_units = (frame.baseline - frame.cap_top) * file_units_per_hershey_unit;
  const int pixel = static_cast<int>(std::lround(cap_units / smallest_cap_pixels));
  if (pixel * smallest_cap_pixels != cap_units) die("the cap height is no whole number of pixels at size 1");
  const SmallSize small(frame.cap_top, frame.baseline, frame.file_y(frame.cap_top), frame.file_y(frame.bottom), pixel);
  const Lines light_lines = {frame.cap_top, frame.baseline, ink_of(light['x']).top};
  for (std::size_t code = 0; code < out.size(); ++code) {
    Glyph& glyph = out[code];
    if (glyph.strokes.empty()) continue;
    if (ink_of(light[code]).empty()) {
      glyph.light_strokes = glyph.strokes;
    } else if (const PixelGlyph* drawn = pixel_glyph(static_cast<int>(code))) {
      glyph.light_strokes = small.drawn(*drawn, glyph.advance);
    } else if (const Accented* a = accented_letter(static_cast<int>(code))) {
      const auto base_code = static_cast<unsigned char>(a->base);
      const Strokes base = base_code == 'i' ? dotless(light['i'], light_lines) : light[base_code];
      glyph.light_strokes =
          small.accented(base, base_code == 'i' ? nullptr : pixel_glyph(base_code), a->mark, a->capital, glyph.advance);
    } else {
      glyph.light_strokes = small.fitted(light[code], glyph.advance);
    }
  }
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) die("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = parsed_arguments(argc, argv);
  const std::vector<Strokes> glyphs = code_page_glyphs(arguments.input, arguments.weight);
  const std::vector<Strokes> light =
      arguments.with_light() ? code_page_glyphs(arguments.light_input, 1) : std::vector<Strokes>(256);
  const Frame frame = frame_of(glyphs, light);

  std::array<Glyph, platform::chr::glyph_count> out;
  // With light strokes every glyph is two pixels wide at size 1 at least:
  // its ink and the free column before the next glyph's (a period or an i
  // would otherwise share a column with its neighbour); and a blank wider
  // than any gap between two letters, so that words stand apart.
  LeastAdvances least;
  if (arguments.with_light()) {
    const double hershey_units_per_pixel = (frame.baseline - frame.cap_top) / smallest_cap_pixels;
    least = {hershey_units_per_pixel, smallest_glyph_pixels * hershey_units_per_pixel,
             smallest_blank_pixels * hershey_units_per_pixel, light_letter_gap};
  }
  for (std::size_t code = 0; code < out.size(); ++code) out[code] = converted(glyphs[code], code, frame, least);
  if (arguments.with_light()) add_light_strokes(out, light, frame, arguments.light_input);

  Metrics metrics;
  metrics.baseline = frame.file_y(frame.baseline);
  metrics.cap_height = metrics.baseline - frame.file_y(frame.cap_top);
  metrics.descender = frame.file_y(frame.bottom) - metrics.baseline;
  metrics.light_up_to_size = arguments.light_up_to_size;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!platform::chr::encode(arguments.font_number, metrics, out, bytes, &error)) die(error);
  write_file(arguments.output, bytes);
  return 0;
}
