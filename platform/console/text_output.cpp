#include "console/text_output.h"

#include <cstring>

#include "machine/glyphs.h"
#include "machine/machine.h"
#include "platform/pc_types.h"
#include "text_mirror/text_mirror.h"

namespace platform {
namespace {

constexpr int cell_width = 8;
constexpr int cell_height = 16;
constexpr int cell_count = text_columns * text_rows;

// The pixels under echoed cells. A fixed buffer for the whole screen, so no
// key typed over graphics allocates.
struct KeptPicture {
  bool keeping = false;
  bool kept[cell_count] = {};
  // The kept cells in the order they were first drawn, so restoring visits only these. The flags
  // in `kept` bar duplicates, so the list cannot outgrow the screen.
  std::uint16_t kept_cells[cell_count] = {};
  int kept_count = 0;
  std::uint8_t pixels[cell_count][cell_height][cell_width] = {};
};
KeptPicture kept_picture;

// Column 1 of row 1 gives 0, column 1 of row 2 gives 80.
int cell_index(int column, int row) { return (row - 1) * text_columns + (column - 1); }

void keep_cell(int column, int row) {
  const Framebuffer& fb = machine().framebuffer;
  int index = cell_index(column, row);
  // A second save of the same cell would store the echo in place of the picture.
  if (!kept_picture.keeping || kept_picture.kept[index]) return;
  kept_picture.kept[index] = true;
  kept_picture.kept_cells[kept_picture.kept_count++] = static_cast<std::uint16_t>(index);
  int x0 = (column - 1) * cell_width, y0 = (row - 1) * cell_height;
  for (int y = 0; y < cell_height; ++y) {
    for (int x = 0; x < cell_width; ++x) {
      kept_picture.pixels[index][y][x] = fb.inside(x0 + x, y0 + y) ? fb.at(x0 + x, y0 + y) : 0;
    }
  }
}

void put_back_cell(int index) {
  Framebuffer& fb = machine().framebuffer;
  int x0 = (index % text_columns) * cell_width, y0 = (index / text_columns) * cell_height;
  for (int y = 0; y < cell_height; ++y) {
    for (int x = 0; x < cell_width; ++x) fb.set(x0 + x, y0 + y, kept_picture.pixels[index][y][x]);
  }
  text_mirror().cell_put_back(index % text_columns + 1, index / text_columns + 1);
}

// Glyph pixels in white as far as the mode has colours; the rest index 0,
// which shows as the background colour.
void draw_cell(int column, int row, std::uint8_t code) {
  Framebuffer& fb = machine().framebuffer;
  keep_cell(column, row);
  text_mirror().cell_drawn(column, row, code);
  auto ink = static_cast<std::uint8_t>(fb.colours >= 16 ? 15 : fb.colours - 1);
  int x0 = (column - 1) * cell_width, y0 = (row - 1) * cell_height;
  for (int y = 0; y < cell_height; ++y) {
    std::uint8_t bits = text_glyphs_8x16[code][y];
    for (int x = 0; x < cell_width; ++x) {
      fb.set(x0 + x, y0 + y, (bits & (0x80 >> x)) ? ink : 0);
    }
  }
}

void scroll_text_up() {
  TextScreen& text = machine().text;
  std::memmove(&text.cells[0][0], &text.cells[1][0], sizeof(TextCell) * text_columns * (text_rows - 1));
  for (TextCell& cell : text.cells[text_rows - 1]) cell = TextCell{' ', text.attribute};
  text.touch_all_rows();
}

void line_feed() {
  TextScreen& text = machine().text;
  if (text.row < text_rows) {
    ++text.row;
  } else if (!machine().graphics_mode) {
    scroll_text_up();
  }
}

void put_character(std::uint8_t code) {
  Machine& m = machine();
  TextScreen& text = m.text;
  // Over graphics the text screen underneath gets the character too, so
  // that what was written (a "^C", say) is in the final text screen.
  if (m.graphics_mode) draw_cell(text.column, text.row, code);
  text.cell(text.column, text.row) = TextCell{code, text.attribute};
  // The wrap comes with the character in column 80, not with the next one, so filling row 25 in
  // text mode scrolls at once.
  if (++text.column > text_columns) {
    text.column = 1;
    line_feed();
  }
}

}  // namespace

void output_char(std::uint8_t code) {
  TextScreen& text = machine().text;
  switch (code) {
    case key_code::bell: break;
    case key_code::backspace:
      if (text.column > 1) --text.column;
      break;
    case key_code::line_feed:
      text.column = 1;
      line_feed();
      break;
    case key_code::enter: text.column = 1; break;
    default: put_character(code);
  }
}

void output_text(std::string_view cp437) {
  for (char c : cp437) output_char(static_cast<std::uint8_t>(c));
}

void output_line_end() {
  machine().text.column = 1;
  line_feed();
}

void erase_previous_cell() {
  Machine& m = machine();
  TextScreen& text = m.text;
  if (text.column > 1) {
    --text.column;
  } else if (text.row > 1) {
    --text.row;
    text.column = text_columns;
  } else {
    return;
  }
  text.cell(text.column, text.row) = TextCell{' ', text.attribute};
  if (!m.graphics_mode) return;
  int index = cell_index(text.column, text.row);
  // The cell stays marked as kept, so typing there again does not save it anew. A cell not yet
  // kept is blanked through draw_cell, which saves it first if keeping is on.
  if (kept_picture.keeping && kept_picture.kept[index]) {
    put_back_cell(index);
  } else {
    draw_cell(text.column, text.row, ' ');
  }
}

void clear_text_screen() {
  TextScreen& text = machine().text;
  for (auto& row : text.cells) {
    for (TextCell& cell : row) cell = TextCell{' ', text.attribute};
  }
  text.touch_all_rows();
  text.column = 1;
  text.row = 1;
}

void begin_keeping_picture() {
  // Puts back what an unfinished line left, so that its echo is not saved as part of the picture.
  restore_kept_picture();
  kept_picture.keeping = true;
}

void restore_kept_picture() {
  for (int i = 0; i < kept_picture.kept_count; ++i) {
    int index = kept_picture.kept_cells[i];
    put_back_cell(index);
    kept_picture.kept[index] = false;
  }
  kept_picture.kept_count = 0;
  kept_picture.keeping = false;
}

}  // namespace platform
