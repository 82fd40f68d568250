// The text screen as a picture: glyphs, cell colours and the cursor.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "machine/glyphs.h"
#include "rendering/screen_render.h"
#include "support/golden.h"

namespace {

using platform::TextScreen;

// Columns and rows count from 1. Text that would run past the last column is cut off, not wrapped;
// the row is not checked, so callers must pass a valid one.
void write(TextScreen& screen, int column, int row, const char* text, std::uint8_t attribute) {
  for (std::size_t i = 0; text[i] && column + static_cast<int>(i) <= platform::text_columns; ++i) {
    screen.cell(column + static_cast<int>(i), row) = {static_cast<std::uint8_t>(text[i]), attribute};
  }
}

std::unique_ptr<TextScreen> sample_screen() {
  auto screen = std::make_unique<TextScreen>();
  // The literal is split before the "e" because that letter is a hex digit and would otherwise be
  // read as part of the \xE1 escape.
  write(*screen, 1, 1,
        "Ich gr\x81\xE1"
        "e KLOPFWERK! \x8E\x99\x9A \x84\x94\x81 Aufl\x94sung?",
        0x07);
  write(*screen, 1, 2, "\xC9\xCD\xCD\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xC4\xBF", 0x1E);  // yellow on blue
  write(*screen, 1, 3, "\xBA KVR \xBA \xB3 R \xB3", 0x1E);
  write(*screen, 1, 4, "\xC8\xCD\xCD\xCD\xCD\xCD\xBC \xC0\xC4\xC4\xC4\xD9", 0x1E);
  write(*screen, 16, 3, "\xB0\xB1\xB2\xDB \x01\x02\x03\x04\x05\x06 \xE0\xE1\xE3\xF8", 0x0F);
  for (int colour = 0; colour < 16; ++colour) {
    // The high four bits are the background and the low four the foreground: colour 1 gives 0x1E,
    // 14 on 1. The two add up to 15, so they never match. The last block starts at column 76 and
    // ends at 79.
    write(*screen, 1 + colour * 5, 6, " Ab ", static_cast<std::uint8_t>(colour << 4 | (15 - colour)));
  }
  // All 256 codes, 64 to a row.
  for (int code = 0; code < 256; ++code) {
    // Code 64 goes to column 1 of row 9, and code 255 to column 64 of row 11.
    screen->cell(1 + code % 64, 8 + code / 64) = {static_cast<std::uint8_t>(code), 0x0A};
  }
  write(*screen, 1, 25, "Letzte Zeile", 0x70);
  // Column 13 of row 1 holds the O of KLOPFWERK, so the golden picture has the cursor under a
  // visible letter.
  screen->column = 13;
  screen->row = 1;
  return screen;
}

TEST(TextScreenRender, PictureWithCursor) {
  auto screen = sample_screen();
  platform::RgbImage image;
  platform::render_text_screen(*screen, image, true);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  klopf_test::expect_matches_golden(image, "font_text_screen");
}

// The cursor is an underline in the cell's foreground colour: the picture
// with it differs from the one without only in that cell's two bottom rows.
TEST(TextScreenRender, CursorIsAnUnderlineInItsCell) {
  auto screen = sample_screen();
  screen->column = 80, screen->row = 25;
  screen->cell(80, 25) = {'g', 0x4E};  // a descender under the cursor
  platform::RgbImage without, with;
  platform::render_text_screen(*screen, without, false);
  platform::render_text_screen(*screen, with, true);
  const platform::Rgb yellow = platform::standard_palette[14];
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const auto& a = without.at(x, y);
      const auto& b = with.at(x, y);
      // Cells are 8 by 16 pixels, so cell (80, 25) starts at x = 632, y = 384, and its bottom two
      // rows are 398 and 399.
      const bool in_cursor = x >= 632 && y >= 398;
      if (in_cursor) {
        EXPECT_TRUE(b.r == yellow.r && b.g == yellow.g && b.b == yellow.b) << x << "," << y;
      } else {
        // ASSERT stops at the first stray pixel; EXPECT here could report up to 256,000 of them.
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y;
      }
    }
  }
}

TEST(TextScreenRender, CursorOutsideTheScreenIsNotDrawn) {
  auto screen = sample_screen();
  platform::RgbImage without, with;
  platform::render_text_screen(*screen, without, false);
  // Each pair is one step beyond a single edge: right, left, bottom, top. Spelling out the first
  // as std::pair fixes the list's element type for the rest.
  for (auto [column, row] : {std::pair{81, 1}, {0, 1}, {1, 26}, {1, 0}}) {
    screen->column = column, screen->row = row;
    platform::render_text_screen(*screen, with, true);
    EXPECT_EQ(std::memcmp(with.pixels.data(), without.pixels.data(), without.pixels.size() * sizeof(platform::Rgb)), 0)
        << column << "," << row;
  }
}

}  // namespace
