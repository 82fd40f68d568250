// Fuzz target: the stroked-font loader. Each input is decoded as it is and
// with its stroke-size field made to fit its length (so mutations get past
// the size check), loaded through load_font from a file, which must give the
// error code the decoder's verdict stands for, and, when it loads, drawn in
// every size, direction and justification.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "graphics/chr_file.h"
#include "graphics/stroke_font.h"
#include "machine/framebuffer.h"

namespace klopf_fuzz {
namespace {

namespace chr = platform::chr;

// Larger than the screen, so that strokes which go too far have room to.
platform::Framebuffer framebuffer;

std::vector<std::uint8_t> with_fitting_stroke_size(Input bytes) {
  std::vector<std::uint8_t> fixed(bytes.begin(), bytes.end());
  if (fixed.size() < chr::stroke_data_offset || fixed.size() > chr::max_file_size) return fixed;
  const std::size_t size = fixed.size() - chr::stroke_data_offset;
  fixed[14] = static_cast<std::uint8_t>(size & 0xFF);
  fixed[15] = static_cast<std::uint8_t>(size >> 8);
  return fixed;
}

// The font number the file is loaded as: its own, when it names one.
int slot_for(Input bytes) {
  if (bytes.size() > 10 && bytes[10] >= 1 && bytes[10] <= chr::highest_font_number) return bytes[10];
  return 1;
}

std::int16_t expected_code(Input bytes, int slot) {
  chr::Font font;
  switch (chr::decode(bytes, font)) {
    case chr::Status::ok: return font.font_number == slot ? 0 : -13;
    case chr::Status::invalid: return -13;
    case chr::Status::wrong_version: return -18;
  }
  return -13;
}

// The length of a glyph's strokes in font units (the longer axis of each
// segment): its drawing work, before scaling.
long glyph_units(const chr::Font& font, unsigned char code, bool light) {
  long units = 0;
  font.for_each_stroke(
      code,
      [&](const chr::Point* points, int count) {
        for (int i = 1; i < count; ++i) {
          units += std::max(std::abs(points[i].x - points[i - 1].x), std::abs(points[i].y - points[i - 1].y)) + 1;
        }
        units += 1;
      },
      light);
  return units;
}

// Pixel steps one input may spend on drawing. A hostile font can ask for far
// more (see docs/reliability.md); the fuzzer looks for memory faults here,
// not for slow fonts, so such characters are left out.
constexpr long drawing_budget = 1'000'000;
// Capital height in pixels per size step, as the text drawing scales.
constexpr long pixels_per_size_unit = 6;

std::string draw_everything(Input bytes, int slot) {
  chr::Font font;
  if (chr::decode(bytes, font) != chr::Status::ok) return "load_font took a font the decoder refuses";
  framebuffer.width = platform::max_width;
  framebuffer.height = platform::max_height;
  // The larger of the two stroke sets, whichever a size draws.
  long units[256];
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<unsigned char>(code);
    units[code] = std::max(glyph_units(font, c, false), glyph_units(font, c, true));
  }
  long budget = drawing_budget;
  for (int size : {1, 4, 10}) {
    for (int direction : {0, 1}) {
      for (int justify = 0; justify < 3; ++justify) {
        const platform::TextStyle style{slot, direction, size, justify, 2 - justify};
        if (platform::text_height(style) < 0) return "a negative text height in size " + std::to_string(size);
        std::string text;
        for (int code = 0; code < 256; ++code) {
          const long work = units[code] * pixels_per_size_unit * size / font.metrics.cap_height + 1;
          if (work > budget / 64) continue;
          budget -= work;
          text.push_back(static_cast<char>(code));
        }
        if (platform::text_width(text, style) < 0) return "a negative text width in size " + std::to_string(size);
        platform::draw_text(framebuffer, 512, 384, text, style, 15);
      }
    }
  }
  return {};
}

std::string load_and_draw(Input bytes) {
  const int slot = slot_for(bytes);
  const std::string name(platform::font_file_name(slot));
  {
    std::ofstream out(scratch_directory() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return "cannot write " + name;
  }
  platform::unload_fonts();
  const std::int16_t code = platform::load_font(slot, scratch_directory().string());
  const std::int16_t expected = expected_code(bytes, slot);
  if (code != expected) {
    return "load_font gave " + std::to_string(code) + " where the decoder's verdict is " + std::to_string(expected);
  }
  std::string problem = code == 0 ? draw_everything(bytes, slot) : std::string();
  platform::unload_fonts();
  return problem;
}

}  // namespace

std::string font_file(Input bytes) {
  if (std::string problem = load_and_draw(bytes); !problem.empty()) return problem;
  const std::vector<std::uint8_t> fitted = with_fitting_stroke_size(bytes);
  if (std::string problem = load_and_draw(fitted); !problem.empty()) return "size fitted: " + problem;
  return {};
}

}  // namespace klopf_fuzz

#ifdef KLOPF_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return klopf_fuzz::run_under_fuzzer(klopf_fuzz::font_file, data, size);
}
#endif
