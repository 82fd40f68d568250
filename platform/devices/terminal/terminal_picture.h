#pragma once
// One way of showing the graphics screen in a terminal (kitty graphics,
// iTerm2 images, sixel, half-blocks). The device gives it the screen's pixels as they show
// now and the box that changed; it writes what brings the terminal there.
#include <memory>
#include <string>

#include "devices/terminal/shown_pixels.h"
#include "devices/terminal/terminal_layout.h"

namespace platform {

class TerminalPicture {
 public:
  virtual ~TerminalPicture() = default;

  // The terminal is blank (just cleared, or of a new size): the next frame
  // sends the whole picture.
  void start(const TerminalSize& size) {
    size_ = size;
    must_send_all_ = true;
  }
  // Appends to `out` what shows `pixels`, of which `changed` is new since
  // the last frame. May append nothing when nothing visible changed.
  virtual void frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) = 0;
  // Appends what takes the picture off the terminal beyond clearing the
  // screen (kitty keeps its images until they are deleted).
  virtual void remove(std::string& /*out*/) {}

 protected:
  TerminalSize size_;
  bool must_send_all_ = true;
};

// The exact pixels through the kitty graphics protocol; inside tmux through
// its passthrough, on cells of kitty's placeholders.
std::unique_ptr<TerminalPicture> make_kitty_picture(bool through_tmux = false);
// The exact pixels as PNG pictures through iTerm2's inline-image protocol.
std::unique_ptr<TerminalPicture> make_iterm_picture();
// Exact geometry as sixel images.
std::unique_ptr<TerminalPicture> make_sixel_picture();
// A coarse picture of Unicode half-blocks in 24-bit colour, or in 256
// colours where the terminal has no 24-bit colour.
std::unique_ptr<TerminalPicture> make_block_picture(bool direct_colour = true);
// The nearest of xterm's 256 colours (16-255) to `c`.
int nearest_of_256_colours(const Rgb& c);

// What takes a kitty picture off any terminal, even when the program did not
// get to say so itself: harmless where kitty graphics are unknown.
inline constexpr char kitty_delete_all_ours[] = "\x1b_Ga=d,d=I,i=1993,q=2\x1b\\";
// What takes our kitty picture off, through tmux where it is shown so.
std::string kitty_delete_ours(bool through_tmux);

}  // namespace platform
