// Build-time converter: one Hershey font (.jhf, the glyphs of ASCII 32..126
// in order) into one of our stroked-font files (.CHR, docs/font-files.md),
// placed on code page 437 codes, with the German letters composed.
//
//   hershey_to_chr FONT_NUMBER STROKE_WEIGHT INPUT.jhf OUTPUT.CHR
//
// STROKE_WEIGHT is how many parallel lines the font draws its stems with
// (1 simplex, 2 duplex, 3 triplex); the composed sharp s copies it.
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
constexpr double narrowing = 0.85;      // x scale against y
constexpr double letter_gap = 3.0;      // between the ink of two letters
constexpr double space_advance = 10.0;  // blank and codes without a glyph
constexpr double digit_advance = 16.0;  // digits share one width: numbers line up
constexpr double file_units_per_hershey_unit = 4.0;

struct Ink {
  double left = std::numeric_limits<double>::max(), top = left;
  double right = std::numeric_limits<double>::lowest(), bottom = right;
  bool empty() const { return left > right; }
  double centre_x() const { return (left + right) / 2; }
  double width() const { return right - left; }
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

void append(Strokes& to, const Strokes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The dot of the font's own "i": the strokes that lie wholly above the
// x-height, centred on (0, its own middle).
Strokes dot_of(const Strokes& i_glyph, double x_height_top) {
  Strokes dot;
  for (const auto& stroke : i_glyph) {
    if (std::all_of(stroke.begin(), stroke.end(), [&](Vec p) { return p.y < x_height_top - 1; })) {
      dot.push_back(stroke);
    }
  }
  if (dot.empty()) die("the font's i has no dot to compose umlauts from");
  Ink ink = ink_of(dot);
  return moved(dot, -ink.centre_x(), 0);
}

// Base letter plus two dots. On capitals the dots are smaller and sit just
// above the capitals, so a capital umlaut stays close to the cap line.
Strokes umlaut(const Strokes& base, const Strokes& dot, bool capital, double cap_top) {
  Ink base_ink = ink_of(base);
  Strokes dot_shape = dot;
  if (capital) {
    Ink d = ink_of(dot);
    dot_shape = scaled(dot, 0.75, {0, d.bottom});
    dot_shape = moved(dot_shape, 0, cap_top - 1.0 - d.bottom);
  }
  Ink d = ink_of(dot_shape);
  double spread = std::max(d.width() / 2 + 1.5, (capital ? 0.2 : 0.22) * base_ink.width());
  Strokes out = base;
  append(out, moved(dot_shape, base_ink.centre_x() - spread, 0));
  append(out, moved(dot_shape, base_ink.centre_x() + spread, 0));
  return out;
}

// The sharp s, drawn for these fonts' proportions (ascender at the cap line
// -12, x-height -5, baseline 9): a stem rising into a narrow upper bowl that
// returns to the waist, and a wider lower bowl closing towards the stem.
Strokes sharp_s(int weight) {
  const Stroke upper = {{-5, 9},  {-5, -6},  {-4.5, -9}, {-3, -11}, {-1, -12}, {1, -12},
                        {3, -11}, {4, -9.5}, {4, -7.5},  {3, -5.5}, {1, -4.5}, {-1, -4.2}};
  const Stroke lower = {{-1, -4.2}, {2, -4},    {4, -2.5}, {5.2, -0.5}, {5.5, 2},
                        {5, 5},     {3.8, 7.3}, {2, 8.7},  {0, 9},      {-2, 8.3}};
  Strokes out;
  for (int w = 0; w < weight; ++w) {
    double dx = w - (weight - 1) / 2.0;
    append(out, moved(Strokes{upper, lower}, dx, 0));
  }
  return out;
}

// A command-line number; 0 when the word is none.
int whole_number(std::string_view word) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) die("usage: hershey_to_chr FONT_NUMBER STROKE_WEIGHT INPUT.jhf OUTPUT.CHR");
  const int font_number = whole_number(argv[1]);
  const int weight = whole_number(argv[2]);
  if (font_number < 1 || font_number > platform::chr::highest_font_number) die("font number must be 1..4");
  if (weight < 1 || weight > 3) die("stroke weight must be 1..3");

  const std::vector<Strokes> jhf = read_jhf(argv[3]);
  constexpr std::size_t first_code = 32, last_code = 126;
  if (jhf.size() < last_code - first_code + 1) die(std::string(argv[3]) + ": fewer than 95 glyphs");

  std::vector<Strokes> glyphs(256);
  for (std::size_t code = first_code; code <= last_code; ++code) glyphs[code] = jhf[code - first_code];
  const Ink capital = ink_of(glyphs['H']);
  const double cap_top = capital.top, baseline = capital.bottom;
  const double x_height_top = ink_of(glyphs['x']).top;
  const Strokes dot = dot_of(glyphs['i'], x_height_top);

  // Code page 437 codes of the German letters and what they are made of.
  struct Composed {
    unsigned char code;
    unsigned char base;
    bool capital;
  };
  constexpr Composed umlauts[] = {{0x84, 'a', false}, {0x94, 'o', false}, {0x81, 'u', false},
                                  {0x8E, 'A', true},  {0x99, 'O', true},  {0x9A, 'U', true}};
  for (const Composed& u : umlauts) glyphs[u.code] = umlaut(glyphs[u.base], dot, u.capital, cap_top);
  glyphs[0xE1] = sharp_s(weight);

  // The file's coordinates: y from the highest point of any glyph, x from
  // the pen position, both in finer units so the narrowing stays smooth.
  double top = cap_top, bottom = baseline;
  for (const auto& g : glyphs) {
    Ink ink = ink_of(g);
    if (!ink.empty()) top = std::min(top, ink.top), bottom = std::max(bottom, ink.bottom);
  }
  top = std::floor(top);
  const double unit = file_units_per_hershey_unit;
  auto file_y = [&](double y) { return static_cast<int>(std::lround((y - top) * unit)); };

  std::array<Glyph, platform::chr::glyph_count> out;
  for (std::size_t code = 0; code < out.size(); ++code) {
    Glyph& glyph = out[code];
    Ink ink = ink_of(glyphs[code]);
    if (ink.empty()) {
      glyph.advance = static_cast<std::uint8_t>(std::lround(space_advance * unit));
      continue;
    }
    const bool digit = code >= '0' && code <= '9';
    const double width = ink.width() * narrowing;
    const double advance = std::max(digit ? digit_advance : 0.0, width + letter_gap);
    const double left_margin = (advance - width) / 2;
    glyph.advance = static_cast<std::uint8_t>(std::lround(advance * unit));
    for (const auto& stroke : glyphs[code]) {
      std::vector<Point> points;
      for (Vec p : stroke) {
        long x = std::lround(((p.x - ink.left) * narrowing + left_margin) * unit);
        points.push_back({static_cast<std::uint8_t>(std::clamp(x, 0L, long(glyph.advance))),
                          static_cast<std::uint8_t>(file_y(p.y))});
      }
      glyph.strokes.push_back(std::move(points));
    }
  }

  Metrics metrics;
  metrics.baseline = file_y(baseline);
  metrics.cap_height = metrics.baseline - file_y(cap_top);
  metrics.descender = file_y(bottom) - metrics.baseline;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!platform::chr::encode(font_number, metrics, out, bytes, &error)) die(error);
  std::ofstream file(argv[4], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) die(std::string("cannot write ") + argv[4]);
  return 0;
}
