#pragma once
// What the page was last given to show, kept apart from the machine's state
// that the program goes on changing: whether a change is visible at all, and
// the picture of the machine as RGBA for the page's canvas.
#include <cstdint>

#include "devices/screen_changes.h"
#include "machine/machine.h"

namespace platform::web {

struct FrameHeader {
  int width = 0;
  int height = 0;
  bool text_mode = true;
  // 0-based cell of the cursor, and the colour it shows in (0xRRGGBB).
  int cursor_column = 0;
  int cursor_row = 0;
  std::uint32_t cursor_colour = 0;
};

class WebScreen {
 public:
  // True when showing the machine now would look different from what was
  // shown last (always before the first frame).
  bool differs(const Machine& machine) const;
  // Renders the machine into `rgba` (width x height x 4 bytes, at most the
  // largest mode) and remembers it as shown. `rgba` must hold the frame
  // rendered last: only the rows that changed since are made again.
  FrameHeader render(const Machine& machine, std::uint8_t* rgba);

 private:
  bool shown_any_ = false;
  bool graphics_ = false;
  Framebuffer framebuffer_;
  // Rows not written since the last frame are not compared again.
  FramebufferLook look_;
  TextLook text_;
};

}  // namespace platform::web
