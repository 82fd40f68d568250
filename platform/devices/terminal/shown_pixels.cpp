#include "devices/terminal/shown_pixels.h"

#include <algorithm>
#include <cstddef>

namespace platform {
namespace {

std::array<Rgb, shown_colour_count> make_shown_colours() {
  std::array<Rgb, shown_colour_count> colours{};
  for (std::size_t i = 0; i < standard_palette.size(); ++i) {
    colours[i] = standard_palette[i];
    colours[phosphor_colours_start + i] = phosphor_palette[i];
  }
  return colours;
}

const std::array<Rgb, shown_colour_count> shown_colours = make_shown_colours();

}  // namespace

const Rgb& shown_colour_rgb(std::uint8_t shown_colour) { return shown_colours[shown_colour % shown_colour_count]; }

PictureBox ShownPixels::take(const Framebuffer& framebuffer) {
  // The shown colour of every stored index, for this frame's palette (as
  // Framebuffer::rgb_of shows it).
  std::uint8_t shown_as[256];
  for (int index = 0; index < 256; ++index) {
    const auto stored = static_cast<std::uint8_t>(index);
    if (framebuffer.monochrome) {
      shown_as[index] =
          static_cast<std::uint8_t>(phosphor_colours_start + (stored == 0 ? 0 : framebuffer.mode_palette[stored & 15]));
    } else {
      shown_as[index] = stored == 0 ? framebuffer.background : framebuffer.mode_palette[stored & 15];
    }
  }
  const bool all = !valid_ || width_ != framebuffer.width || height_ != framebuffer.height;
  if (all) {
    width_ = framebuffer.width;
    height_ = framebuffer.height;
    colours_.assign(framebuffer.pixel_count(), 0);
  }
  valid_ = true;
  PictureBox box;
  box.left = width_;
  box.top = height_;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* in = framebuffer.pixels + static_cast<std::size_t>(y * width_);
    std::uint8_t* out = colours_.data() + static_cast<std::size_t>(y * width_);
    int first = -1, last = -1;
    for (int x = 0; x < width_; ++x) {
      const std::uint8_t colour = shown_as[in[x]];
      if (colour == out[x] && !all) continue;
      out[x] = colour;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    box.left = std::min(box.left, first);
    box.right = std::max(box.right, last);
    box.top = std::min(box.top, y);
    box.bottom = y;
  }
  if (box.right < 0) return {};
  return box;
}

}  // namespace platform
