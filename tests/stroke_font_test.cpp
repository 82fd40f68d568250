// Graphics text: sizes, justification in both directions, the German
// letters, and that every text of the two programs' screens fits its box.
#include "graphics/stroke_font.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "graphics/chr_file.h"
#include "machine/glyphs.h"
#include "rendering/screen_render.h"
#include "support/golden.h"

namespace {

using platform::Framebuffer;
using platform::TextStyle;

constexpr std::uint8_t ink = 15;

struct Box {
  int left, top, right, bottom;  // inclusive
  bool empty() const { return left > right; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

std::unique_ptr<Framebuffer> blank_screen(int width = 640, int height = 480) {
  auto fb = std::make_unique<Framebuffer>();
  fb->width = width;
  fb->height = height;
  return fb;
}

Box ink_box(const Framebuffer& fb) {
  Box box{fb.width, fb.height, -1, -1};
  for (int y = 0; y < fb.height; ++y) {
    for (int x = 0; x < fb.width; ++x) {
      if (fb.at(x, y) == 0) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// The ink of one text drawn alone on a blank 640x480 screen.
Box ink_of(std::string_view text, const TextStyle& style, int x, int y) {
  auto fb = blank_screen();
  platform::draw_text(*fb, x, y, text, style, ink);
  return ink_box(*fb);
}

TextStyle style(int font, int size, int direction = 0, int horizontal = 0, int vertical = 2) {
  return TextStyle{font, direction, size, horizontal, vertical};
}

class StrokeFont : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int font = 1; font <= 4; ++font) {
      ASSERT_EQ(platform::load_font(font, KLOPF_BIN_DIR), 0) << "font " << font;
    }
  }
};

TEST_F(StrokeFont, CapitalHeightIsSixPixelsPerSizeStep) {
  for (int font = 1; font <= 4; ++font) {
    for (int size : {1, 2, 3, 4, 5, 8, 10}) {
      SCOPED_TRACE("font " + std::to_string(font) + " size " + std::to_string(size));
      Box b = ink_of("H", style(font, size), 100, 100);
      // From the capitals' top row to the baseline row.
      EXPECT_NEAR(b.bottom - b.top, 6 * size, 1);
      EXPECT_EQ(platform::text_height(style(font, size)), 6 * size);
    }
  }
}

TEST_F(StrokeFont, BitmapFontScalesEachPixelToASquare) {
  for (int size : {1, 3, 10}) {
    Box b = ink_of("\xDB\xDB", style(0, size), 10, 20);  // full blocks fill their cells
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.right - b.left + 1, 16 * size);
    EXPECT_EQ(b.bottom - b.top + 1, 8 * size);
    EXPECT_EQ(platform::text_width("\xDB\xDB", style(0, size)), 16 * size);
    EXPECT_EQ(platform::text_height(style(0, size)), 8 * size);
  }
}

// Two full blocks of font 0 at size 2 make a 32x16 box whose ink is exactly
// the box, so every justification can be checked to the pixel.
TEST_F(StrokeFont, JustifiesTheBoxInBothDirections) {
  struct Case {
    int direction, horizontal, vertical;
    Box expected;
  };
  const int x = 60, y = 60;
  const Case cases[] = {
      // Horizontal: box 32 wide, 16 high.
      {0, 0, 2, {60, 60, 91, 75}},  // left, top: top-left corner on the point
      {0, 1, 2, {44, 60, 75, 75}},  // centre
      {0, 2, 2, {28, 60, 59, 75}},  // right: ends just before x
      {0, 0, 0, {60, 44, 91, 59}},  // bottom: stands on y
      {0, 1, 1, {44, 52, 75, 67}},  // centre, centre
      // Vertical: the box turns with the text, 16 wide along x, 32 high
      // along y; the horizontal setting acts along the text (upwards), the
      // vertical one across it (the capitals' top faces left).
      {1, 0, 2, {60, 29, 75, 60}},  // left, top: starts at y, cap line at x
      {1, 1, 2, {60, 45, 75, 76}},  // centred on y
      {1, 2, 2, {60, 61, 75, 92}},  // right: ends at y
      {1, 0, 0, {44, 29, 59, 60}},  // bottom: baseline side at x
      {1, 1, 1, {52, 45, 67, 76}},  // centre, centre
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("direction " + std::to_string(c.direction) + " justify " + std::to_string(c.horizontal) + "/" +
                 std::to_string(c.vertical));
    auto fb = blank_screen(120, 120);
    platform::draw_text(*fb, x, y, "\xDB\xDB", style(0, 2, c.direction, c.horizontal, c.vertical), ink);
    Box b = ink_box(*fb);
    EXPECT_EQ(b.left, c.expected.left);
    EXPECT_EQ(b.top, c.expected.top);
    EXPECT_EQ(b.right, c.expected.right);
    EXPECT_EQ(b.bottom, c.expected.bottom);
  }
}

// Stroked text: top puts the capitals' top on y, bottom the baseline;
// rotated, the capitals' top faces left.
TEST_F(StrokeFont, StrokedTextAlignsCapLineAndBaseline) {
  struct Case {
    int direction, horizontal, vertical;
    int edge;      // which ink edge is checked: 0 left, 1 top, 2 right, 3 bottom
    int expected;  // its position
  };
  const Case cases[] = {
      {0, 0, 2, 1, 200},  // top: cap line at y
      {0, 0, 0, 3, 200},  // bottom: baseline at y
      {0, 0, 1, 1, 188},  // centre: cap line half the height above
      {1, 0, 2, 0, 200},  // rotated, top: cap line at x
      {1, 0, 0, 2, 200},  // rotated, bottom: baseline at x
      {1, 0, 1, 0, 188},  // rotated, centre: cap line half the height left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("direction " + std::to_string(c.direction) + " justify " + std::to_string(c.horizontal) + "/" +
                 std::to_string(c.vertical));
    Box b = ink_of("HH", style(1, 4, c.direction, c.horizontal, c.vertical), 200, 200);
    const int edges[] = {b.left, b.top, b.right, b.bottom};
    EXPECT_EQ(edges[c.edge], c.expected);
  }
  // Centred along the text: the ink's middle is on the point.
  Box centred = ink_of("HH", style(1, 4, 0, 1, 2), 200, 200);
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 200, 1.5);
  Box rotated = ink_of("HH", style(1, 4, 1, 1, 2), 200, 200);
  EXPECT_NEAR((rotated.top + rotated.bottom) / 2.0, 200, 1.5);
  // The rotated text reads upwards: it starts at the bottom.
  Box one = ink_of("H", style(1, 4, 1, 0, 2), 200, 200);
  Box two = ink_of("HH", style(1, 4, 1, 0, 2), 200, 200);
  EXPECT_EQ(one.bottom, two.bottom);
  EXPECT_LT(two.top, one.top);
}

TEST_F(StrokeFont, GermanLettersHaveGlyphsInEveryFont) {
  struct Letter {
    const char* text;
    const char* base;  // what it is made of; empty for the sharp s
  };
  const Letter letters[] = {{"\x84", "a"}, {"\x94", "o"}, {"\x81", "u"}, {"\x8E", "A"},
                            {"\x99", "O"}, {"\x9A", "U"}, {"\xE1", ""}};
  for (int font = 1; font <= 4; ++font) {
    for (const Letter& letter : letters) {
      SCOPED_TRACE("font " + std::to_string(font) + " code " +
                   std::to_string(static_cast<unsigned char>(letter.text[0])));
      Box b = ink_of(letter.text, style(font, 4), 100, 100);
      ASSERT_FALSE(b.empty());
      if (*letter.base) {
        Box base = ink_of(letter.base, style(font, 4), 100, 100);
        const bool capital = *letter.base >= 'A' && *letter.base <= 'Z';
        if (capital) {
          EXPECT_EQ(b.top, base.top) << "dots inside the capitals' height";
        } else {
          EXPECT_LT(b.top, base.top - 1) << "dots above the letter";
        }
        EXPECT_EQ(b.bottom, base.bottom);
        EXPECT_EQ(platform::text_width(letter.text, style(font, 4)), platform::text_width(letter.base, style(font, 4)))
            << "as wide as its letter";
      } else {
        EXPECT_NEAR(b.bottom - b.top, 24, 2) << "an ascender letter";
      }
    }
  }
}

TEST_F(StrokeFont, CodesWithoutGlyphAdvanceLikeABlank) {
  for (int font = 1; font <= 4; ++font) {
    for (const char* text : {"\x01", "\xB0", "\xFF", " "}) {
      EXPECT_TRUE(ink_of(text, style(font, 4), 100, 100).empty());
      EXPECT_EQ(platform::text_width(text, style(font, 4)), platform::text_width(" ", style(font, 4)));
    }
  }
}

TEST_F(StrokeFont, DigitsShareOneAdvance) {
  const int one = platform::text_width("1", style(1, 8));
  EXPECT_EQ(platform::text_width("0", style(1, 8)), one);
  EXPECT_NEAR(platform::text_width("14760", style(1, 8)), 5 * one, 2);
  EXPECT_GE(one, 36);
  EXPECT_LE(one, 40);
}

TEST_F(StrokeFont, UnloadedFontDrawsNothing) {
  platform::unload_fonts();
  EXPECT_TRUE(ink_of("MEN\x9A", style(1, 8), 100, 100).empty());
  EXPECT_EQ(platform::text_width("MEN\x9A", style(1, 8)), 0);
  EXPECT_FALSE(ink_of("MEN\x9A", style(0, 1), 100, 100).empty()) << "font 0 needs no file";
}

TEST_F(StrokeFont, ClipsAtTheScreenEdges) {
  auto fb = blank_screen(64, 48);
  for (int direction : {0, 1}) {
    platform::draw_text(*fb, -30, -20, "KLOPFWERK", style(4, 10, direction), ink);
    platform::draw_text(*fb, 60, 40, "KLOPFWERK", style(0, 10, direction), ink);
  }
  EXPECT_FALSE(ink_box(*fb).empty());
}

// Strokes that cross the screen's edges every which way set the very pixels
// on the screen that they set on a screen large enough to hold them whole:
// clipping a stroke before walking it changes nothing that shows. The strokes
// are random glyphs of a generated font (2.5 pixels per font unit at size
// 10), each drawn at anchors all over and around a small screen.
class ClippedStrokes : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::path(::testing::TempDir()) / ("clipped_strokes_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
    platform::unload_fonts();
  }
  void TearDown() override {
    platform::unload_fonts();  // the other tests want the real fonts back
    std::filesystem::remove_all(directory_);
  }
  std::filesystem::path directory_;
};

TEST_F(ClippedStrokes, SetTheSamePixelsAsUnclippedOnes) {
  constexpr int font = 2;
  constexpr std::size_t glyph_count = 40;
  constexpr platform::chr::Metrics metrics{24, 24, 231};  // cap line at the top, cells 255 units high
  std::mt19937 random(1993);
  const auto coordinate = [&] { return static_cast<std::uint8_t>(random() % 256); };
  std::array<platform::chr::Glyph, 256> glyphs;
  for (std::size_t code = 'A'; code < 'A' + glyph_count; ++code) {
    // Random strokes of one to four points, as long as the drawing bound allows.
    glyphs[code].advance = 255;
    long length = 0;
    for (;;) {
      std::vector<platform::chr::Point> stroke{{coordinate(), coordinate()}};
      long stroke_length = 0;
      for (int n = random() % 4; n > 0; --n) {
        platform::chr::Point p{coordinate(), coordinate()};
        stroke_length += std::max(std::abs(p.x - stroke.back().x), std::abs(p.y - stroke.back().y));
        stroke.push_back(p);
      }
      if (length + stroke_length > platform::chr::max_glyph_length_in_caps * metrics.cap_height) break;
      length += stroke_length;
      glyphs[code].strokes.push_back(stroke);
    }
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(platform::chr::encode(font, metrics, glyphs, bytes));
  std::ofstream(directory_ / std::string(platform::font_file_name(font)), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(platform::load_font(font, directory_.string()), 0);

  // The whole glyph (up to 638 pixels each way) fits the large screen drawn
  // from these anchors, in both directions.
  const int whole_x[] = {200, 200}, whole_y[] = {60, 700};
  auto whole = blank_screen(platform::max_width, platform::max_height);
  auto clipped = blank_screen(64, 48);
  for (std::size_t code = 'A'; code < 'A' + glyph_count; ++code) {
    const std::string text(1, static_cast<char>(code));
    for (int direction : {0, 1}) {
      SCOPED_TRACE("glyph " + text + " direction " + std::to_string(direction));
      const TextStyle glyph_style = style(font, 10, direction);
      std::fill(std::begin(whole->pixels), std::end(whole->pixels), 0);
      platform::draw_text(*whole, whole_x[direction], whole_y[direction], text, glyph_style, ink);
      const Box ink_of_whole = ink_box(*whole);
      ASSERT_FALSE(ink_of_whole.empty());
      ASSERT_TRUE(ink_of_whole.left > 0 && ink_of_whole.top > 0 && ink_of_whole.right < whole->width - 1 &&
                  ink_of_whole.bottom < whole->height - 1)
          << "not clipped at all on the large screen: " << ink_of_whole;
      for (int ax = -660; ax <= 80; ax += 37) {
        for (int ay = -660 + 700 * direction; ay <= 80 + 700 * direction; ay += 41) {
          std::fill_n(clipped->pixels, clipped->width * clipped->height, 0);
          platform::draw_text(*clipped, ax, ay, text, glyph_style, ink);
          int differences = 0;
          for (int y = 0; y < clipped->height; ++y) {
            for (int x = 0; x < clipped->width; ++x) {
              const int wx = x - ax + whole_x[direction], wy = y - ay + whole_y[direction];
              const std::uint8_t expected = whole->inside(wx, wy) ? whole->at(wx, wy) : 0;
              differences += clipped->at(x, y) != expected;
            }
          }
          EXPECT_EQ(differences, 0) << "drawn at " << ax << "," << ay;
        }
      }
    }
  }
}

// Every text the two programs draw, in its style and place, and the box it
// has to stay inside (with the centre/top justification of the tempo meter,
// left/top in the intro). `picture` groups what is shown together.
enum Picture { menu_screen, readout, mode_and_intro };

struct LayoutText {
  const char* text;
  TextStyle style;
  int x, y;
  Box inside;
  Picture picture;
};

constexpr int centre = 1, left = 0, top = 2;
const Box menu_area{0, 19, 310, 124};  // below the header band
const Box mode_box{32, 32, 298, 448};  // inside the prompt box's thick outline
const Box header_band{0, 0, 639, 18};
const Box below_footer_top{0, 457, 639, 479};  // the footer's top lies 5 px above its band
const Box tempo_window{375, 90, 575, 175};     // with the strip above it
const Box tolerance_window{450, 290, 550, 375};
const Box left_of_tempo{352, 77, 374, 448};  // between body edge and window
const Box right_of_tempo{576, 77, 598, 448};
const Box left_of_tolerance{352, 300, 449, 375};
const Box screen{0, 0, 639, 479};

const LayoutText layout_texts[] = {
    {"MEN\x9A", {1, 0, 8, centre, top}, 135, 25, menu_area, menu_screen},
    {"1.AUTOMATIK", {3, 0, 5, centre, top}, 145, 125, mode_box, menu_screen},
    {"2.VARIABEL", {3, 0, 5, centre, top}, 145, 175, mode_box, menu_screen},
    {"3.EXAKT", {3, 0, 5, centre, top}, 145, 225, mode_box, menu_screen},
    {"4.FIX", {3, 0, 5, centre, top}, 145, 275, mode_box, menu_screen},
    {"5.X", {3, 0, 5, centre, top}, 145, 325, mode_box, menu_screen},
    {" KVR-K L O P F W E R K  -  V1.0b      29/7/1993 ", {1, 0, 1, centre, top}, 320, 0, header_band, menu_screen},
    {"Idee, Grafik und Programm: KVR fuer \"R17\" - Sommer 1993",
     {1, 0, 1, centre, top},
     320,
     457,
     below_footer_top,
     menu_screen},
    {"BPM", {1, 1, 3, centre, top}, 355, 110, left_of_tempo, menu_screen},
    {"BPM", {1, 1, 3, centre, top}, 580, 110, right_of_tempo, menu_screen},
    {"+/-", {1, 0, 4, centre, top}, 400, 320, left_of_tolerance, menu_screen},
    {"BPM", {1, 0, 8, centre, top}, 480, 90, tempo_window, menu_screen},
    {"TO", {1, 0, 8, centre, top}, 500, 290, tolerance_window, menu_screen},
    {"923", {1, 0, 8, centre, top}, 480, 90, tempo_window, readout},
    {"14760", {1, 0, 8, centre, top}, 480, 90, tempo_window, mode_and_intro},
    {"40", {1, 0, 8, centre, top}, 500, 290, tolerance_window, mode_and_intro},
    {"Aufl\x94sung?", {1, 0, 3, centre, top}, 127, 47, mode_box, mode_and_intro},
    {"Start mit Taste!", {1, 0, 3, centre, top}, 127, 67, mode_box, mode_and_intro},
    {"This Programm was written by", {1, 0, 4, left, top}, 10, 10, screen, mode_and_intro},
    {" R 1 7 ", {3, 0, 6, left, top}, 200, 120, screen, mode_and_intro},
};

TEST_F(StrokeFont, EveryScreenTextFitsItsBox) {
  for (const LayoutText& t : layout_texts) {
    SCOPED_TRACE(t.text);
    Box b = ink_of(t.text, t.style, t.x, t.y);
    ASSERT_FALSE(b.empty());
    EXPECT_GE(b.left, t.inside.left) << b;
    EXPECT_GE(b.top, t.inside.top) << b;
    EXPECT_LE(b.right, t.inside.right) << b;
    EXPECT_LE(b.bottom, t.inside.bottom) << b;
  }
}

void frame(Framebuffer& fb, const Box& b, std::uint8_t colour) {
  for (int x = b.left; x <= b.right; ++x) fb.set(x, b.top, colour), fb.set(x, b.bottom, colour);
  for (int y = b.top; y <= b.bottom; ++y) fb.set(b.left, y, colour), fb.set(b.right, y, colour);
}

platform::RgbImage picture(const Framebuffer& fb) {
  platform::RgbImage image;
  platform::render_framebuffer(fb, image);
  return image;
}

// The screens' texts over the outlines of their boxes, for the eye.
TEST_F(StrokeFont, ScreenTextsPictures) {
  for (Picture p : {menu_screen, mode_and_intro}) {
    auto fb = blank_screen();
    for (const LayoutText& t : layout_texts) {
      if (t.picture == p) frame(*fb, t.inside, 8);
    }
    if (p == mode_and_intro) frame(*fb, {100, 100, 200, 200}, 8);  // the flash box
    for (const LayoutText& t : layout_texts) {
      if (t.picture == p) platform::draw_text(*fb, t.x, t.y, t.text, t.style, 14);
    }
    klopf_test::expect_matches_golden(picture(*fb), p == menu_screen ? "font_menu_texts" : "font_mode_texts");
  }
}

// One picture per stroked font: the printable characters, the German
// letters, and a line rotated.
TEST_F(StrokeFont, FontSamplePictures) {
  const char* lines[] = {
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "abcdefghijklmnopqrstuvwxyz",
      "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
      "\x8E\x99\x9A \x84\x94\x81 \xE1 Stra\xE1"
      "e Gr\x81\xE1"
      "e MEN\x9A Aufl\x94sung?",
  };
  for (int font = 1; font <= 4; ++font) {
    SCOPED_TRACE("font " + std::to_string(font));
    auto fb = blank_screen(640, 240);
    int y = 4;
    for (const char* line : lines) {
      platform::draw_text(*fb, 4, y, line, style(font, 3), 15);
      y += 30;
    }
    platform::draw_text(*fb, 630, 236,
                        "Ich gr\x81\xE1"
                        "e KLOPFWERK",
                        style(font, 2, 1, 0, 0), 14);
    klopf_test::expect_matches_golden(picture(*fb), "font_" + std::to_string(font));
  }
}

// Font 0: all 256 codes at size 2, one size-1 line and a rotated one.
TEST_F(StrokeFont, BitmapFontPicture) {
  auto fb = blank_screen(640, 240);
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    platform::draw_text(*fb, 4 + (code % 32) * 18, 4 + (code / 32) * 18, std::string_view(&c, 1), style(0, 2), 15);
  }
  platform::draw_text(*fb, 4, 160,
                      "Ich gr\x81\xE1"
                      "e KLOPFWERK: MEN\x9A, Aufl\x94sung?",
                      style(0, 1), 14);
  platform::draw_text(*fb, 630, 236,
                      "Ich gr\x81\xE1"
                      "e KLOPFWERK",
                      style(0, 1, 1, 0, 0), 14);
  klopf_test::expect_matches_golden(picture(*fb), "font_0");
}

}  // namespace
