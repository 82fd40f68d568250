#include "rendering/screen_render.h"

namespace platform {

void render_framebuffer(const Framebuffer& framebuffer, RgbImage& image) {
  image.resize(framebuffer.width, framebuffer.height);
  // The 256 possible indices map through one table, built once per picture.
  Rgb colour_of[256];
  for (std::size_t index = 0; index < std::size(colour_of); ++index) {
    colour_of[index] = framebuffer.rgb_of(static_cast<std::uint8_t>(index));
  }
  const std::size_t count = image.pixels.size();
  for (std::size_t i = 0; i < count; ++i) image.pixels[i] = colour_of[framebuffer.pixels[i]];
}

}  // namespace platform
