#pragma once
// What the window shows, kept apart from the machine's state that the
// program goes on changing: which part of it a change touches, and its
// pixels scaled into the window's as the layout says.
#include <SDL_surface.h>

#include <cstdint>
#include <vector>

#include "devices/screen_changes.h"
#include "devices/window/changed_region.h"
#include "devices/window/window_layout.h"
#include "machine/machine.h"
#include "rendering/screen_render.h"

namespace platform {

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
  // Which of the machine's framebuffer writes it holds.
  FramebufferLook look_;
  // Text mode: the screen as shown (and what changed since) and its picture
  // in colour numbers of the standard palette, drawn again cell by cell.
  static constexpr int text_width = text_columns * text_cell_width;
  static constexpr int text_height = text_rows * text_cell_height;
  TextLook text_;
  bool cursor_on_ = false;
  std::vector<std::uint8_t> text_pixels_;
  void draw_cell(int column, int row);
  void draw_text_screen();
};

}  // namespace platform
