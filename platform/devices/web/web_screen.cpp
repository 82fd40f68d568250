#include "platform/devices/web/web_screen.h"

#include <cstring>

#include "platform/screen_render.h"

namespace platform::web {
namespace {

bool same_text(const TextScreen& a, const TextScreen& b) {
  if (a.column != b.column || a.row != b.row) return false;
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const TextCell& x = a.cells[row][column];
      const TextCell& y = b.cells[row][column];
      if (x.character != y.character || x.attribute != y.attribute) return false;
    }
  }
  return true;
}

bool same_graphics(const Framebuffer& a, const Framebuffer& b) {
  if (a.width != b.width || a.height != b.height || a.colours != b.colours || a.background != b.background ||
      a.mode_palette != b.mode_palette) {
    return false;
  }
  return std::memcmp(a.pixels, b.pixels, static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height)) == 0;
}

std::uint32_t packed(Rgb colour) {
  return (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | std::uint32_t{colour.b};
}

constexpr std::uint8_t opaque = 0xFF;

}  // namespace

bool WebScreen::differs(const Machine& machine) const {
  if (!shown_any_ || machine.graphics_mode != graphics_) return true;
  return graphics_ ? !same_graphics(machine.framebuffer, framebuffer_) : !same_text(machine.text, text_);
}

FrameHeader WebScreen::render(const Machine& machine, std::uint8_t* rgba) {
  shown_any_ = true;
  graphics_ = machine.graphics_mode;
  FrameHeader header;
  header.text_mode = !graphics_;
  if (graphics_) {
    const Framebuffer& now = machine.framebuffer;
    framebuffer_.width = now.width;
    framebuffer_.height = now.height;
    framebuffer_.colours = now.colours;
    framebuffer_.background = now.background;
    framebuffer_.mode_palette = now.mode_palette;
    std::memcpy(framebuffer_.pixels, now.pixels,
                static_cast<std::size_t>(now.width) * static_cast<std::size_t>(now.height));
    render_framebuffer(now, picture_);
  } else {
    text_ = machine.text;
    // The page draws the cursor itself, blinking it without the program.
    render_text_screen(text_, picture_, false);
    header.cursor_column = text_.column - 1;
    header.cursor_row = text_.row - 1;
    const bool on_screen = text_.column >= 1 && text_.column <= text_columns && text_.row >= 1 && text_.row <= text_rows;
    if (on_screen) header.cursor_colour = packed(standard_palette[text_.cell(text_.column, text_.row).attribute & 0x0F]);
  }
  header.width = picture_.width;
  header.height = picture_.height;
  std::uint8_t* out = rgba;
  for (const Rgb& pixel : picture_.pixels) {
    out[0] = pixel.r;
    out[1] = pixel.g;
    out[2] = pixel.b;
    out[3] = opaque;
    out += 4;
  }
  return header;
}

}  // namespace platform::web
