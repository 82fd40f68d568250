#pragma once
// The graphics screen as last sent to the terminal, as the colour each pixel
// shows (one of the 16 standard colours, or one of a monochrome display's
// phosphor intensities), and which pixels a new frame changes. The three
// pictures (kitty, sixel, half-blocks) send from this copy, so a frame is
// one consistent moment of the framebuffer.
#include <array>
#include <cstdint>
#include <vector>

#include "devices/screen_changes.h"
#include "machine/framebuffer.h"

namespace platform {

// A box of source pixels, both corners included.
struct PictureBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// Every colour a pixel can show: the standard colours, then the phosphor's.
inline constexpr int shown_colour_count = 32;
inline constexpr int phosphor_colours_start = 16;
const Rgb& shown_colour_rgb(std::uint8_t shown_colour);

class ShownPixels {
 public:
  // Takes the framebuffer as it shows now; gives the box of the pixels that
  // differ from what was taken before (all of them after forget() or a
  // change of size). Empty when nothing visible changed.
  PictureBox take(const Framebuffer& framebuffer);
  // The next take() gives the whole screen.
  void forget() {
    valid_ = false;
    look_.forget();
  }

  int width() const { return width_; }
  int height() const { return height_; }
  PictureBox all() const { return {0, 0, width_ - 1, height_ - 1}; }
  // The shown colour (below shown_colour_count) of each pixel of row `y`.
  const std::uint8_t* row(int y) const { return colours_.data() + static_cast<std::size_t>(y * width_); }
  const Rgb& rgb(int x, int y) const { return shown_colour_rgb(row(y)[x]); }

 private:
  bool valid_ = false;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> colours_;
  // The stored indices as last taken, and the palette they were shown with:
  // rows that stay the same under the same palette are passed over quickly.
  std::vector<std::uint8_t> stored_;
  std::array<std::uint8_t, 16> mode_palette_{};
  std::uint8_t background_ = 0;
  bool monochrome_ = false;
  std::array<std::uint8_t, 256> shown_as_{};
  // Rows not written since the last take are passed over unread.
  FramebufferLook look_;
};

}  // namespace platform
