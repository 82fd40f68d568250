// What the stroked fonts' glyphs look like: every printable code page 437
// character of every font where it must stand and what it must resemble, the
// codes without a glyph, solid umlaut dots, capital umlauts inside the
// capitals' height, the single-stroke sans-serif, and triplex at size 1
// (the menu's bands) with letters that stay apart and do not run together.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/stroke_font.h"
#include "machine/glyphs.h"

namespace {

using platform::Framebuffer;
using platform::TextStyle;

constexpr std::uint8_t ink = 15;
// An index into a picture's pixels or a grid, from coordinates that are never negative there.
std::size_t index(int i) { return static_cast<std::size_t>(i); }
constexpr int fonts[] = {1, 2, 3, 4};
constexpr const char* font_names[] = {"", "triplex", "small", "sans-serif", "gothic"};

struct Box {
  int left = std::numeric_limits<int>::max(), top = left;
  int right = std::numeric_limits<int>::min(), bottom = right;
  bool empty() const { return left > right; }
  void add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

// A picture of one text: which pixels are inked.
struct Picture {
  int width = 0, height = 0;
  std::vector<bool> pixels;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && pixels[index(y * width + x)]; }
  Box box() const {
    Box b;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y)) b.add(x, y);
    return b;
  }
};

Picture drawn(std::string_view text, const TextStyle& style, int x, int y, int width = 640, int height = 480) {
  auto fb = std::make_unique<Framebuffer>();
  fb->width = width, fb->height = height;
  platform::draw_text(*fb, x, y, text, style, ink);
  Picture picture{width, height, std::vector<bool>(static_cast<std::size_t>(width * height))};
  for (int i = 0; i < width * height; ++i) picture.pixels[static_cast<std::size_t>(i)] = fb->pixels[i] != 0;
  return picture;
}

TextStyle style(int font, int size) { return TextStyle{font, 0, size, 0, 2}; }

class Glyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int font : fonts) ASSERT_EQ(platform::load_font(font, KLOPF_BIN_DIR), 0) << "font " << font;
  }
};

std::string code_name(int code) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", code);
  return name;
}

// Where a glyph's ink must stand, at size 10 (capitals 60 pixels tall), with
// its top on y 0: the capitals' top is y 0, the baseline y 60, the lower-case
// letters' top about y 20, a descender reaches below y 70, and the signs that
// reach above the capitals begin above y -5.
enum class Place {
  none,         // no glyph: nothing drawn, the advance of a blank
  capital,      // from the capitals' top to the baseline (or a tail below it)
  upright,      // from the capitals' top or above to the baseline or below
  small,        // from the lower-case top to the baseline
  descending,   // from the lower-case top to below the baseline
  accented,     // a lower-case letter with a mark up at the capitals' top
  high,         // wholly in the upper half: quotes, accents, the caret
  middle,       // clear of the capitals' top and of the baseline
  on_baseline,  // wholly in the lower part, on the baseline
  below,        // reaching below the baseline, from the lower part
  tall,         // from above the capitals to below the baseline
};

struct Range {
  int low, high;
  bool holds(int v) const { return v >= low && v <= high; }
};
struct Extent {
  Range top, bottom;
};
constexpr Extent extent_of(Place place) {
  switch (place) {
    case Place::capital: return {{-4, 2}, {58, 82}};
    case Place::upright: return {{-20, 2}, {58, 100}};
    case Place::small: return {{17, 23}, {58, 62}};
    case Place::descending: return {{17, 23}, {70, 90}};
    case Place::accented: return {{-7, 5}, {58, 90}};
    case Place::high: return {{-4, 8}, {0, 36}};
    case Place::middle: return {{3, 45}, {15, 64}};
    case Place::on_baseline: return {{40, 62}, {58, 62}};
    case Place::below: return {{15, 70}, {63, 90}};
    case Place::tall: return {{-20, -5}, {65, 100}};
    case Place::none: break;
  }
  return {{0, 0}, {0, 0}};
}

// Every code page 437 code and where its glyph stands in all four fonts.
std::array<Place, 256> places() {
  std::array<Place, 256> table{};  // Place::none
  const auto set = [&](std::string_view codes, Place place) {
    for (char c : codes) table[static_cast<unsigned char>(c)] = place;
  };
  set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?%&@bdfhijklt", Place::capital);
  set("\x8E\x8F\x90\x99\x9A\xA5\xE1", Place::capital);  // Ä Å É Ö Ü Ñ ß: inside the capitals' height
  set("\x80", Place::capital);                          // Ç
  set("acemnorsuvwxz:", Place::small);
  set("gpqy;\x87\xAD\xA8", Place::descending);  // ç ¡ ¿
  set("#$/\\", Place::upright);
  set("\x81\x82\x83\x84\x85\x86\x88\x89\x8A\x8B\x8C\x8D\x93\x94\x95\x96\x97\xA0\xA1\xA2\xA3\xA4\x98", Place::accented);
  set("\"'`^*\xF8\xFD", Place::high);            // ° ²
  set("+-=~<>\xAE\xAF\xF1\xFA", Place::middle);  // « » ± ·
  set(".", Place::on_baseline);
  set(",_", Place::below);
  set("()[]{}|", Place::tall);
  return table;
}

TEST_F(Glyphs, EveryCodePage437CharacterStandsWhereItMust) {
  const std::array<Place, 256> table = places();
  for (int font : fonts) {
    const int blank = platform::text_width(" ", style(font, 10));
    for (std::size_t code = 1; code < table.size(); ++code) {
      SCOPED_TRACE(std::string(font_names[font]) + " " + code_name(static_cast<int>(code)));
      const std::string text(1, static_cast<char>(code));
      const Box b = drawn(text, style(font, 10), 200, 100).box();
      if (table[code] == Place::none) {
        EXPECT_TRUE(b.empty()) << "a code without a glyph draws nothing";
        EXPECT_EQ(platform::text_width(text, style(font, 10)), blank) << "and advances like a blank";
        continue;
      }
      ASSERT_FALSE(b.empty());
      const Extent e = extent_of(table[code]);
      EXPECT_TRUE(e.top.holds(b.top - 100)) << "top at " << b.top - 100;
      EXPECT_TRUE(e.bottom.holds(b.bottom - 100)) << "bottom at " << b.bottom - 100;
      EXPECT_LE(b.right - 200, platform::text_width(text, style(font, 10))) << "within its advance";
    }
  }
}

// How far apart two shapes are: the mean distance from each inked cell of
// one to the nearest inked cell of the other, both ways, on a grid where the
// shapes' ink boxes are laid over each other.
using Grid = std::vector<std::vector<bool>>;
constexpr int grid_width = 24, grid_height = 48;

template <class Inked>
Grid normalised(const Box& b, Inked inked) {
  Grid grid(grid_height, std::vector<bool>(grid_width));
  const double w = std::max(1, b.right - b.left + 1), h = std::max(1, b.bottom - b.top + 1);
  for (int y = b.top; y <= b.bottom; ++y) {
    for (int x = b.left; x <= b.right; ++x) {
      if (!inked(x, y)) continue;
      // Every pixel covers the cells its square covers.
      const int top = static_cast<int>((y - b.top) * grid_height / h);
      const int bottom = static_cast<int>(std::ceil((y - b.top + 1) * grid_height / h));
      const int left = static_cast<int>((x - b.left) * grid_width / w);
      const int right = static_cast<int>(std::ceil((x - b.left + 1) * grid_width / w));
      for (int gy = top; gy < bottom; ++gy)
        for (int gx = left; gx < right; ++gx) grid[index(gy)][index(gx)] = true;
    }
  }
  return grid;
}

double one_way(const Grid& from, const Grid& to) {
  double total = 0;
  int count = 0;
  for (int y = 0; y < grid_height; ++y) {
    for (int x = 0; x < grid_width; ++x) {
      if (!from[index(y)][index(x)]) continue;
      double nearest = std::numeric_limits<double>::max();
      for (int v = 0; v < grid_height; ++v)
        for (int u = 0; u < grid_width; ++u)
          if (to[index(v)][index(u)]) nearest = std::min(nearest, std::hypot(u - x, v - y));
      total += nearest, ++count;
    }
  }
  return count ? total / count : 0;
}

double distance(const Grid& a, const Grid& b) { return one_way(a, b) + one_way(b, a); }

// The text screen's 8x16 glyph of a code: how the character must look.
Grid reference(unsigned char code) {
  const auto inked = [&](int x, int y) { return (platform::text_glyphs_8x16[code][y] & (0x80 >> x)) != 0; };
  Box b;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      if (inked(x, y)) b.add(x, y);
  return normalised(b, inked);
}

Grid stroked(int font, unsigned char code) {
  const Picture p = drawn(std::string(1, static_cast<char>(code)), style(font, 10), 200, 100);
  return normalised(p.box(), [&](int x, int y) { return p.at(x, y); });
}

// Each glyph looks more like its own character than like the characters it
// could be mistaken for: the caret is no up arrow, the braces are no angle
// brackets, the grave accent no apostrophe, the turned signs no upright ones.
TEST_F(Glyphs, EachGlyphLooksLikeItselfRatherThanItsLookAlikes) {
  struct LookAlike {
    int code;
    const char* not_like;
  };
  const LookAlike cases[] = {
      {'^', "\x18"},                                                                             // not the up arrow
      {'{', "<("},   {'}', ">)"}, {'<', "{"}, {'>', "}"}, {'`', "'"}, {'\'', "`"}, {0xAD, "!"},  // ¡
      {0xA8, "?"},                                                                               // ¿
      {0xAE, "<"},                                                                               // «
      {0xAF, ">"},                                                                               // »
  };
  for (int font : fonts) {
    for (const LookAlike& c : cases) {
      const auto code = static_cast<unsigned char>(c.code);
      const Grid glyph = stroked(font, code);
      const double own = distance(glyph, reference(code));
      for (const char* other = c.not_like; *other; ++other) {
        const auto other_code = static_cast<unsigned char>(*other);
        EXPECT_LT(own, distance(glyph, reference(other_code)))
            << font_names[font] << " " << code_name(code) << " looks like " << code_name(other_code);
      }
    }
  }
}

// The part of a glyph above the top of its base letter: its mark.
Grid mark_of(const Picture& p, int base_top) {
  Box b;
  for (int y = 0; y < base_top - 1; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y)) b.add(x, y);
  return normalised(b, [&](int x, int y) { return y < base_top - 1 && p.at(x, y); });
}

Grid reference_mark(unsigned char code, unsigned char base) {
  Picture p{8, 16, std::vector<bool>(8 * 16)}, letter = p;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      p.pixels[index(y * 8 + x)] = (platform::text_glyphs_8x16[code][y] & (0x80 >> x)) != 0;
      letter.pixels[index(y * 8 + x)] = (platform::text_glyphs_8x16[base][y] & (0x80 >> x)) != 0;
    }
  }
  return mark_of(p, letter.box().top);
}

// Each accented letter carries its own mark: the acute and the grave lean
// their own ways, and circumflex, diaeresis, ring and tilde are told apart.
TEST_F(Glyphs, EachAccentedLetterCarriesItsOwnMark) {
  struct Accented {
    int code;
    char base;
  };
  // One letter for each mark, and the others with the same marks.
  const Accented marks[] = {{0x82, 'e'}, {0x8A, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x86, 'a'}, {0xA4, 'n'}};
  const Accented letters[] = {{0x82, 'e'}, {0x8A, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x86, 'a'}, {0xA4, 'n'},
                              {0xA0, 'a'}, {0x85, 'a'}, {0x88, 'e'}, {0x89, 'e'}, {0x93, 'o'}, {0x94, 'o'},
                              {0x95, 'o'}, {0xA2, 'o'}, {0x96, 'u'}, {0x97, 'u'}, {0x81, 'u'}, {0xA3, 'u'}};
  const auto mark_index = [&](int code) {
    const int same_mark[][2] = {{0x82, 0}, {0xA0, 0}, {0xA2, 0}, {0xA3, 0}, {0x8A, 1}, {0x85, 1},
                                {0x95, 1}, {0x97, 1}, {0x83, 2}, {0x88, 2}, {0x93, 2}, {0x96, 2},
                                {0x84, 3}, {0x89, 3}, {0x94, 3}, {0x81, 3}, {0x86, 4}, {0xA4, 5}};
    for (const auto& m : same_mark)
      if (m[0] == code) return m[1];
    return -1;
  };
  for (int font : fonts) {
    for (const Accented& letter : letters) {
      const auto code = static_cast<unsigned char>(letter.code);
      const int base_top = drawn(std::string(1, letter.base), style(font, 10), 200, 100).box().top;
      const Grid mark = mark_of(drawn(std::string(1, static_cast<char>(code)), style(font, 10), 200, 100), base_top);
      const int own = mark_index(letter.code);
      double nearest = std::numeric_limits<double>::max();
      int nearest_mark = -1;
      for (int m = 0; m < 6; ++m) {
        const double d = distance(
            mark, reference_mark(static_cast<unsigned char>(marks[m].code), static_cast<unsigned char>(marks[m].base)));
        if (d < nearest) nearest = d, nearest_mark = m;
      }
      EXPECT_EQ(nearest_mark, own) << font_names[font] << " " << code_name(code) << " carries the mark of "
                                   << code_name(marks[nearest_mark].code);
    }
  }
}

// The dots of an umlaut: the inked regions that do not touch the letter,
// found as the two highest separate pieces of ink.
std::vector<std::vector<std::pair<int, int>>> pieces(const Picture& p) {
  std::vector<std::vector<std::pair<int, int>>> found;
  std::vector<bool> seen(p.pixels.size());
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (!p.at(x, y) || seen[index(y * p.width + x)]) continue;
      std::vector<std::pair<int, int>> piece, todo{{x, y}};
      seen[index(y * p.width + x)] = true;
      while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        piece.push_back({cx, cy});
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (!p.at(nx, ny) || seen[index(ny * p.width + nx)]) continue;
            seen[index(ny * p.width + nx)] = true;
            todo.push_back({nx, ny});
          }
        }
      }
      found.push_back(std::move(piece));
    }
  }
  return found;
}

// Background pixels inside a piece's box that cannot reach the box's edge:
// the holes of a hollow dot.
int holes(const Picture& p, const std::vector<std::pair<int, int>>& piece) {
  Box b;
  for (auto [x, y] : piece) b.add(x, y);
  const int w = b.right - b.left + 3, h = b.bottom - b.top + 3;
  std::vector<int> cell(static_cast<std::size_t>(w * h));  // 0 free, 1 ink, 2 reached from outside
  for (auto [x, y] : piece) cell[index((y - b.top + 1) * w + (x - b.left + 1))] = 1;
  std::vector<int> todo{0};
  cell[0] = 2;
  while (!todo.empty()) {
    const int at = todo.back();
    todo.pop_back();
    const int x = at % w, y = at / w;
    const int next[][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h || cell[index(n[1] * w + n[0])] != 0) continue;
      cell[index(n[1] * w + n[0])] = 2;
      todo.push_back(n[1] * w + n[0]);
    }
  }
  (void)p;
  return static_cast<int>(std::count(cell.begin(), cell.end(), 0));
}

TEST_F(Glyphs, UmlautDotsAreSolidAtLargeSizes) {
  for (int font : fonts) {
    for (int size = 7; size <= 10; ++size) {
      for (const char* umlaut : {"\x84", "\x94", "\x81", "\x8E", "\x99", "\x9A"}) {
        SCOPED_TRACE(std::string(font_names[font]) + " size " + std::to_string(size) + " " +
                     code_name(static_cast<unsigned char>(*umlaut)));
        const Picture p = drawn(umlaut, style(font, size), 100, 100);
        auto found = pieces(p);
        ASSERT_GE(found.size(), 3u) << "two dots apart from the letter";
        // The two pieces that end highest are the dots.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
          const auto lowest = [](const auto& piece) {
            int y = 0;
            for (auto [px, py] : piece) y = std::max(y, py);
            return y;
          };
          return lowest(a) < lowest(b);
        });
        for (std::size_t dot = 0; dot < 2; ++dot) EXPECT_EQ(holes(p, found[dot]), 0) << "dot " << dot << " is hollow";
      }
    }
  }
}

// Top-justified text has its capitals' top on y: a capital with a mark keeps
// the mark below that line, so nothing of it is lost above the text's box.
TEST_F(Glyphs, CapitalsWithMarksStayInsideTheCapitalsHeight) {
  for (int font : fonts) {
    for (int size : {1, 4, 8, 10}) {
      for (const char* capital : {"\x8E", "\x99", "\x9A", "\x8F", "\x90", "\xA5", "MEN\x9A"}) {
        SCOPED_TRACE(std::string(font_names[font]) + " size " + std::to_string(size) + " " + capital);
        const Box b = drawn(capital, style(font, size), 100, 100).box();
        EXPECT_EQ(b.top, 100);
        EXPECT_EQ(b.bottom, 100 + 6 * size) << "on the baseline";
      }
    }
  }
}

// The sans-serif font draws one line where the letter has one: a stem is a
// single pixel wide, and a slash a single run in each row.
TEST_F(Glyphs, SansSerifDrawsOneCleanStroke) {
  for (int size : {5, 6}) {
    for (const char* stem : {"I", "l", "|", "1"}) {
      const Picture p = drawn(stem, style(3, size), 100, 100);
      const Box b = p.box();
      int widest_row = 0;
      for (int y = b.top; y <= b.bottom; ++y) {
        int inked = 0;
        for (int x = b.left; x <= b.right; ++x) inked += p.at(x, y);
        if (std::string_view(stem) != "1" || y > b.top + 3 * size) widest_row = std::max(widest_row, inked);
      }
      EXPECT_EQ(widest_row, 1) << stem << " at size " << size;
    }
    const Picture slash = drawn("/", style(3, size), 100, 100);
    const Box b = slash.box();
    for (int y = b.top; y <= b.bottom; ++y) {
      int runs = 0;
      for (int x = b.left; x <= b.right; ++x) runs += slash.at(x, y) && !slash.at(x - 1, y);
      EXPECT_EQ(runs, 1) << "row " << y << " at size " << size;
    }
  }
}

// At size 1 (the menu's header and footer bands, capitals six pixels tall)
// triplex draws its light strokes: every letter and digit has pixels of its
// own, so no two read alike (K and I, R and B), and neighbours keep a free
// column between them.
TEST_F(Glyphs, TriplexAtSize1KeepsEveryCharacterApartAndDistinct) {
  // The l is left out: in single strokes it is the I's stroke, as in any
  // sans-serif.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789";
  std::set<std::vector<bool>> seen;
  for (char c : letters) {
    const Picture p = drawn(std::string(1, c), style(1, 1), 20, 20, 40, 40);
    const Box b = p.box();
    ASSERT_FALSE(b.empty()) << c;
    std::vector<bool> shape;
    for (int y = 10; y < 40; ++y)
      for (int x = b.left; x <= b.right; ++x) shape.push_back(p.at(x, y));
    shape.push_back(static_cast<bool>(b.right - b.left));  // width counts too
    EXPECT_TRUE(seen.insert(shape).second) << c << " draws the same pixels as another character";
  }
  const char* band_texts[] = {" KVR-K L O P F W E R K  -  V1.0b      29/7/1993 ",
                              "Idee, Grafik und Programm: KVR fuer \"R17\" - Sommer 1993"};
  for (const char* text : band_texts) {
    const std::string_view all(text);
    int last_right = -100;
    Picture before = drawn("", style(1, 1), 4, 4);
    for (std::size_t n = 1; n <= all.size(); ++n) {
      const Picture now = drawn(all.substr(0, n), style(1, 1), 4, 4);
      Box added;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < now.width; ++x)
          if (now.at(x, y) && !before.at(x, y)) added.add(x, y);
      if (!added.empty()) {
        EXPECT_GT(added.left, last_right + 1) << "\"" << all.substr(0, n) << "\": touches the glyph before";
        last_right = added.right;
      }
      before = now;
    }
  }
}

// A text's ink in pieces: runs of inked columns between blank ones, each
// with the column of its left edge and its pixels in the top 40 rows.
struct Piece {
  int left = 0;
  std::vector<std::string> rows;
};
constexpr int band_rows = 40;

std::vector<Piece> pieces_of(const Picture& picture) {
  std::vector<Piece> pieces;
  const Box box = picture.box();
  if (box.empty()) return pieces;
  const auto inked_column = [&](int x) {
    for (int y = 0; y < band_rows; ++y)
      if (picture.at(x, y)) return true;
    return false;
  };
  for (int x = box.left; x <= box.right; ++x) {
    if (!inked_column(x)) continue;
    Piece piece{x, {}};
    int end = x;
    while (end + 1 <= box.right && inked_column(end + 1)) ++end;
    for (int y = 0; y < band_rows; ++y) {
      std::string row;
      for (int c = x; c <= end; ++c) row += picture.at(c, y) ? '#' : '.';
      piece.rows.push_back(row);
    }
    pieces.push_back(piece);
    x = end;
  }
  return pieces;
}

// Pixels in which two glyphs differ, each drawn alone at the same place (the
// digits share one advance, so a glyph set off in its cell differs too).
int pixels_apart(char a, char b) {
  const Picture pa = drawn(std::string(1, a), style(1, 1), 20, 20, 40, 40);
  const Picture pb = drawn(std::string(1, b), style(1, 1), 20, 20, 40, 40);
  int differing = 0;
  for (std::size_t i = 0; i < pa.pixels.size(); ++i) differing += pa.pixels[i] != pb.pixels[i];
  return differing;
}

// At size 1 a digit has three columns of seven pixels: each must differ from
// every other in three pixels at least (one or two read as noise, a 9 as a
// 3), and the 6 from the b, so that "V1.0b" and a date read right.
TEST_F(Glyphs, TriplexDigitsAtSize1DifferInThreePixelsAtLeast) {
  const std::string digits = "0123456789";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    for (std::size_t j = i + 1; j < digits.size(); ++j) {
      EXPECT_GE(pixels_apart(digits[i], digits[j]), 3) << digits[i] << " and " << digits[j];
    }
  }
  EXPECT_GE(pixels_apart('6', 'b'), 3);
}

// The menu's bands at size 1 read as their characters: the line's ink is,
// piece by piece, the ink of each character drawn alone, and a word space
// is wider than any gap inside a word.
TEST_F(Glyphs, TriplexBandTextsAtSize1ReadAsTheirCharacters) {
  const char* texts[] = {"V1.0b 29/7/1993", "Idee, Grafik und Programm: KVR fuer \"R17\" - Sommer 1993"};
  for (const char* text : texts) {
    const std::string_view all(text);
    std::vector<Piece> expected;
    std::vector<bool> after_space;  // each expected piece: the first after a word space
    bool space = false;
    for (char c : all) {
      if (c == ' ') {
        space = true;
        continue;
      }
      for (const Piece& piece : pieces_of(drawn(std::string(1, c), style(1, 1), 20, 4, 40, band_rows))) {
        expected.push_back(piece);
        after_space.push_back(space);
        space = false;
      }
    }
    const std::vector<Piece> line = pieces_of(drawn(all, style(1, 1), 4, 4));
    ASSERT_EQ(line.size(), expected.size()) << text;
    int widest_letter_gap = 0, narrowest_word_gap = 1000;
    for (std::size_t i = 0; i < line.size(); ++i) {
      EXPECT_EQ(line[i].rows, expected[i].rows) << text << ": piece " << i;
      if (i == 0) continue;
      const int gap = line[i].left - line[i - 1].left - static_cast<int>(line[i - 1].rows[0].size());
      int& extreme = after_space[i] ? narrowest_word_gap : widest_letter_gap;
      extreme = after_space[i] ? std::min(extreme, gap) : std::max(extreme, gap);
    }
    EXPECT_GE(narrowest_word_gap, 3) << text;
    EXPECT_GT(narrowest_word_gap, widest_letter_gap) << text;
  }
}

}  // namespace
