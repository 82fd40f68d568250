#pragma once
// What the window shows, kept apart from the machine's state that the
// program goes on changing: which part of it a change touches, and how it
// is scaled into the window's pixels (4:3, whole multiples of the mode's
// width where they fit, nearest neighbour, letterboxed in black).
#include <SDL_surface.h>

#include <cstdint>
#include <vector>

#include "devices/window/changed_region.h"
#include "machine/machine.h"
#include "rendering/screen_render.h"

namespace platform {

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
  // cursor in blink phase `cursor_on`: empty when no pixel would show
  // another colour; `all` is set when the whole picture must be drawn
  // again (another mode or size).
  ChangedRegion difference(const Machine& machine, bool cursor_on, bool& all) const;
  // The machine's state becomes what is shown. `changed`, the difference
  // just found for this state, limits what is copied.
  void take(const Machine& machine, bool cursor_on, const ChangedRegion* changed = nullptr);
  // The cursor blinks: what changes (nothing in graphics mode).
  ChangedRegion blink(bool cursor_on);

  bool graphics() const { return graphics_; }
  int width() const { return graphics_ ? framebuffer_.width : text_width; }
  int height() const { return graphics_ ? framebuffer_.height : text_height; }

  // Scales `region` of what is shown into `target`, a 32-bit surface laid
  // out as `layout`; with `all`, the whole surface with black around the
  // frame. Puts the parts of the surface that changed into `changed` (room
  // for ChangedRegion::max_boxes) and gives their number.
  int draw(SDL_Surface& target, const WindowLayout& layout, const ChangedRegion& region, bool all,
           SDL_Rect* changed) const;

 private:
  bool graphics_ = false;
  // Graphics mode: the framebuffer as shown (only its width x height pixels used).
  Framebuffer framebuffer_;
  // The machine's count of framebuffer writes when it was taken.
  std::uint64_t writes_shown_ = 0;
  // Text mode: the screen as shown and its picture in colour numbers of the
  // standard palette, drawn again cell by cell.
  static constexpr int text_width = text_columns * text_cell_width;
  static constexpr int text_height = text_rows * text_cell_height;
  TextScreen text_;
  bool cursor_on_ = false;
  std::vector<std::uint8_t> text_pixels_;
  void draw_cell(int column, int row);
  void draw_text_screen();
};

}  // namespace platform
