#pragma once
// The graphics screen as last sent to the terminal, as the standard colour
// (0-15) each pixel shows, and which pixels a new frame changes. The three
// pictures (kitty, sixel, half-blocks) send from this copy, so a frame is
// one consistent moment of the framebuffer.
#include <cstdint>
#include <vector>

#include "machine/framebuffer.h"

namespace platform {

// A box of source pixels, both corners included.
struct PictureBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

class ShownPixels {
 public:
  // Takes the framebuffer as it shows now; gives the box of the pixels that
  // differ from what was taken before (all of them after forget() or a
  // change of size). Empty when nothing visible changed.
  PictureBox take(const Framebuffer& framebuffer);
  // The next take() gives the whole screen.
  void forget() { valid_ = false; }

  int width() const { return width_; }
  int height() const { return height_; }
  // The standard colour the pixel shows.
  std::uint8_t colour(int x, int y) const { return colours_[static_cast<std::size_t>(y * width_ + x)]; }
  const std::uint8_t* row(int y) const { return colours_.data() + static_cast<std::size_t>(y * width_); }
  Rgb rgb(int x, int y) const { return standard_palette[colour(x, y)]; }

 private:
  bool valid_ = false;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> colours_;
};

}  // namespace platform
