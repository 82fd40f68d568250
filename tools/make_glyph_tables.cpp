// Build-time generator of the bitmap glyphs compiled into the platform
// (platform/glyphs.h), for all 256 code page 437 codes, code 0 blank:
// - 8x16 text-screen glyphs from GNU Unifont's .hex file (its 8-wide glyphs);
// - 8x8 glyphs of graphics font 0 from an 8x8 PC ROM font in TrueType form,
//   whose outlines are whole pixels, rendered at 8 pixels without smoothing.
//
//   make_glyph_tables UNIFONT.hex FONT8X8.ttf OUTPUT.cpp
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine/cp437.h"

namespace {

using Glyph16 = std::uint8_t[16];
using Glyph8 = std::uint8_t[8];

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "make_glyph_tables: %s\n", message.c_str());
  std::exit(1);
}

// Reads the 8-wide glyphs (32 hex digits) of the wanted code points; a
// wanted code point without one is an error.
void read_unifont(const std::string& path, Glyph16 (&out)[256]) {
  std::map<char32_t, std::vector<int>> wanted;
  for (int code = 1; code < 256; ++code) wanted[platform::cp437_to_unicode[code]].push_back(code);
  std::ifstream in(path);
  if (!in) die("cannot read " + path);
  std::map<int, bool> found;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    char32_t cp = static_cast<char32_t>(std::strtoul(line.substr(0, colon).c_str(), nullptr, 16));
    auto it = wanted.find(cp);
    if (it == wanted.end()) continue;
    std::string hex = line.substr(colon + 1);
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    if (hex.size() != 32) die(path + ": glyph " + line.substr(0, colon) + " is not 8 pixels wide");
    for (int code : it->second) {
      for (std::size_t row = 0; row < 16; ++row) {
        out[code][row] = static_cast<std::uint8_t>(std::strtoul(hex.substr(2 * row, 2).c_str(), nullptr, 16));
      }
      found[code] = true;
    }
  }
  for (int code = 1; code < 256; ++code) {
    if (!found[code]) die(path + ": no glyph for code " + std::to_string(code));
  }
}

// Renders each character at 8 pixels, monochrome; the font must place every
// glyph inside one 8x8 cell with its top row at the font's ascender.
void read_8x8_font(const std::string& path, Glyph8 (&out)[256]) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, path.c_str(), 0, &face)) die("cannot open " + path);
  if (FT_Set_Pixel_Sizes(face, 0, 8)) die(path + ": no 8-pixel size");
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  for (int code = 1; code < 256; ++code) {
    FT_UInt index = FT_Get_Char_Index(face, platform::cp437_to_unicode[code]);
    if (index == 0) die(path + ": no glyph for code " + std::to_string(code));
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
      die(path + ": cannot render code " + std::to_string(code));
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if ((slot->advance.x >> 6) != 8) die(path + ": code " + std::to_string(code) + " is not 8 pixels wide");
    for (unsigned r = 0; r < bitmap.rows; ++r) {
      for (unsigned c = 0; c < bitmap.width; ++c) {
        // The pitch is negative for a bitmap stored bottom row first.
        const unsigned char* bits = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        if (!(bits[c / 8] & (0x80 >> (c % 8)))) continue;
        int row = ascender - slot->bitmap_top + static_cast<int>(r);
        int column = slot->bitmap_left + static_cast<int>(c);
        if (row < 0 || row > 7 || column < 0 || column > 7) {
          die(path + ": code " + std::to_string(code) + " reaches outside its 8x8 cell");
        }
        out[code][row] |= static_cast<std::uint8_t>(0x80 >> column);
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

template <std::size_t Rows>
void write_table(std::ostream& out, const char* name, const std::uint8_t (&glyphs)[256][Rows]) {
  out << "const std::uint8_t " << name << "[256][" << Rows << "] = {\n";
  char buffer[8];
  for (int code = 0; code < 256; ++code) {
    out << "    {";
    for (std::size_t row = 0; row < Rows; ++row) {
      std::snprintf(buffer, sizeof buffer, "0x%02X", glyphs[code][row]);
      out << buffer << (row + 1 < Rows ? "," : "");
    }
    std::snprintf(buffer, sizeof buffer, "%02X", code);
    out << "},  // " << buffer << "\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) die("usage: make_glyph_tables UNIFONT.hex FONT8X8.ttf OUTPUT.cpp");
  static Glyph16 text_glyphs[256] = {};
  static Glyph8 font0_glyphs[256] = {};
  read_unifont(argv[1], text_glyphs);
  read_8x8_font(argv[2], font0_glyphs);

  std::ostringstream out;
  out << "// Generated at build time by make_glyph_tables; do not edit.\n"
      << "// 8x16: GNU Unifont. 8x8: the IBM CGA ROM font as converted by the\n"
      << "// Ultimate Oldschool PC Font Pack. See docs/data-sources.md.\n"
      << "#include \"machine/glyphs.h\"\n\nnamespace platform {\n\n";
  write_table(out, "text_glyphs_8x16", text_glyphs);
  out << "\n";
  write_table(out, "font0_glyphs_8x8", font0_glyphs);
  out << "\n}  // namespace platform\n";

  std::ofstream file(argv[3], std::ios::trunc);
  file << out.str();
  if (!file.flush()) die(std::string("cannot write ") + argv[3]);
  return 0;
}
