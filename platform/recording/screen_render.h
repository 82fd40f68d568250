#pragma once
// Turns what the machine shows into RGB pixels: the graphics framebuffer at
// its mode's resolution, or the text screen as 640x400 in 8x16 glyphs. The
// window device and the recorded PNG files use the same pictures.
#include "machine/framebuffer.h"
#include "machine/text_screen.h"
#include "recording/png_image.h"

namespace platform {

void render_framebuffer(const Framebuffer& framebuffer, RgbImage& image);
// `cursor_visible` draws the underline cursor in its cell.
void render_text_screen(const TextScreen& screen, RgbImage& image, bool cursor_visible = false);

}  // namespace platform
