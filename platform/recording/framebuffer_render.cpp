#include "recording/screen_render.h"

namespace platform {

void render_framebuffer(const Framebuffer& framebuffer, RgbImage& image) {
  image.width = framebuffer.width;
  image.height = framebuffer.height;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  // The 256 possible indices map through one table, built once per picture.
  Rgb colour_of[256];
  for (int index = 0; index < 256; ++index) colour_of[index] = framebuffer.rgb_of(index);
  const std::size_t count = image.pixels.size();
  for (std::size_t i = 0; i < count; ++i) image.pixels[i] = colour_of[framebuffer.pixels[i]];
}

}  // namespace platform
