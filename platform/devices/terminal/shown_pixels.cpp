#include "devices/terminal/shown_pixels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

// Indexed by shown colour: 0 to 15 are the standard colours, 16 to 31 the phosphor intensities.
const std::array<Rgb, shown_colour_count> shown_colours = make_shown_colours();

}  // namespace

const Rgb& shown_colour_rgb(std::uint8_t shown_colour) { return shown_colours[shown_colour % shown_colour_count]; }

PictureBox ShownPixels::take(const Framebuffer& framebuffer) {
  const bool same_colours = valid_ && width_ == framebuffer.width && height_ == framebuffer.height &&
                            mode_palette_ == framebuffer.mode_palette && background_ == framebuffer.background &&
                            monochrome_ == framebuffer.monochrome;
  if (!same_colours) {
    // The shown colour of every stored index, for this frame's palette (as
    // Framebuffer::rgb_of shows it).
    for (int index = 0; index < 256; ++index) {
      const auto stored = static_cast<std::uint8_t>(index);
      if (framebuffer.monochrome) {
        shown_as_[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(
            phosphor_colours_start + (stored == 0 ? 0 : framebuffer.mode_palette[stored & 15]));
      } else {
        shown_as_[static_cast<std::size_t>(index)] =
            stored == 0 ? framebuffer.background : framebuffer.mode_palette[stored & 15];
      }
    }
    mode_palette_ = framebuffer.mode_palette;
    background_ = framebuffer.background;
    monochrome_ = framebuffer.monochrome;
  }
  const bool all = !valid_ || width_ != framebuffer.width || height_ != framebuffer.height;
  if (all) {
    width_ = framebuffer.width;
    height_ = framebuffer.height;
    colours_.assign(framebuffer.pixel_count(), 0);
    stored_.assign(framebuffer.pixel_count(), 0);
  }
  valid_ = true;
  PictureBox box;
  box.left = width_;
  box.top = height_;
  const auto width = static_cast<std::size_t>(width_);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* in = framebuffer.pixels + static_cast<std::size_t>(y) * width;
    std::uint8_t* stored = stored_.data() + static_cast<std::size_t>(y) * width;
    // With the same colours, a row whose stored indices are the same shows the same.
    if (same_colours && (!look_.may_differ(framebuffer, y) || std::memcmp(in, stored, width) == 0)) continue;
    std::memcpy(stored, in, width);
    std::uint8_t* out = colours_.data() + static_cast<std::size_t>(y) * width;
    int first = -1, last = -1;
    for (int x = 0; x < width_; ++x) {
      const std::uint8_t colour = shown_as_[in[x]];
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
  look_.looked(framebuffer);
  if (box.right < 0) return {};
  return box;
}

}  // namespace platform
