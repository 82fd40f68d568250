#pragma once
// One way of showing the graphics screen in a terminal (kitty graphics,
// sixel, half-blocks). The device gives it the screen's pixels as they show
// now and the box that changed; it writes what brings the terminal there.
#include <memory>
#include <string>

#include "devices/terminal/shown_pixels.h"
#include "devices/terminal/terminal_graphics_setting.h"
#include "devices/terminal/terminal_layout.h"

namespace platform {

class TerminalPicture {
 public:
  virtual ~TerminalPicture() = default;

  // The terminal is blank (just cleared, or of a new size): the next frame
  // sends the whole picture.
  virtual void start(const TerminalSize& size) = 0;
  // Appends to `out` what shows `pixels`, of which `changed` is new since
  // the last frame (the whole screen after start()). May append nothing
  // when nothing visible changed.
  virtual void frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) = 0;
  // Appends what takes the picture off the terminal beyond clearing the
  // screen (kitty keeps its images until they are deleted).
  virtual void remove(std::string& /*out*/) {}
};

// For kitty, sixel or blocks.
std::unique_ptr<TerminalPicture> make_terminal_picture(TerminalGraphics graphics);

}  // namespace platform
