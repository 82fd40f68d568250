#pragma once
// What the window shows, kept apart from the machine's state that the
// program goes on changing: which part of it a change touches, and how it
// is scaled into the window's pixels (4:3, whole multiples of the mode's
// width where they fit, nearest neighbour, letterboxed in black).
#include <SDL_surface.h>

#include <vector>

#include "machine/machine.h"
#include "recording/png_image.h"

namespace platform {

// A box of source pixels, both corners included.
struct PixelBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  void add(const PixelBox& other);
};

// Where a picture of the source size goes in a window: the frame, and for
// each source column and row the first window column and row showing it
// (the entry after the last is the frame's end).
struct WindowLayout {
  int window_width = 0, window_height = 0;
  int source_width = 0, source_height = 0;
  SDL_Rect frame{};
  std::vector<int> column_start, row_start;

  int first_column(int source_x) const { return column_start[static_cast<std::size_t>(source_x)]; }
  int first_row(int source_y) const { return row_start[static_cast<std::size_t>(source_y)]; }
};
WindowLayout make_window_layout(int window_width, int window_height, int source_width, int source_height);

class WindowPicture {
 public:
  WindowPicture();  // a blank text screen

  // What would change if the machine's state were shown now with the
  // cursor in blink phase `cursor_on`: empty when nothing visible would;
  // `all` is set when the whole picture must be drawn again (another mode,
  // size or palette).
  PixelBox difference(const Machine& machine, bool cursor_on, bool& all) const;
  // The machine's state becomes what is shown.
  void take(const Machine& machine, bool cursor_on);
  // The cursor blinks: what changes (nothing in graphics mode).
  PixelBox blink(bool cursor_on);

  bool graphics() const { return graphics_; }
  int width() const { return graphics_ ? framebuffer_.width : text_picture_.width; }
  int height() const { return graphics_ ? framebuffer_.height : text_picture_.height; }

  // Scales `box` of what is shown into `target`, a 32-bit surface laid out
  // as `layout`; with `all`, the whole surface with black around the frame.
  // Gives the part of the surface that changed.
  SDL_Rect draw(SDL_Surface& target, const WindowLayout& layout, PixelBox box, bool all) const;

 private:
  bool graphics_ = false;
  // Graphics mode: the framebuffer as shown (only its width x height pixels used).
  Framebuffer framebuffer_;
  // Text mode: the screen as shown, and its picture in both blink phases.
  TextScreen text_;
  bool cursor_on_ = false;
  RgbImage text_picture_, other_phase_;
  bool other_phase_valid_ = false;
};

}  // namespace platform
