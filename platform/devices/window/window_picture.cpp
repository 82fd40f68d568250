#include "devices/window/window_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "recording/screen_render.h"

namespace platform {
namespace {

constexpr int cell_width = 8;
constexpr int cell_height = 16;

bool cursor_on_screen(const TextScreen& text) {
  return text.column >= 1 && text.column <= text_columns && text.row >= 1 && text.row <= text_rows;
}

PixelBox cell_box(int column_1, int row_1) {
  return {(column_1 - 1) * cell_width, (row_1 - 1) * cell_height, column_1 * cell_width - 1, row_1 * cell_height - 1};
}

// The cursor as it shows: nothing off screen or in the off phase.
PixelBox cursor_box(const TextScreen& text, bool on) {
  return on && cursor_on_screen(text) ? cell_box(text.column, text.row) : PixelBox{};
}

PixelBox text_difference(const TextScreen& now, const TextScreen& shown) {
  int first_row = 0, last_row = -1, first_column = text_columns, last_column = -1;
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const TextCell& a = now.cells[row][column];
      const TextCell& b = shown.cells[row][column];
      if (a.character == b.character && a.attribute == b.attribute) continue;
      if (last_row < 0) first_row = row;
      last_row = row;
      first_column = std::min(first_column, column);
      last_column = std::max(last_column, column);
    }
  }
  if (last_row < 0) return {};
  return {first_column * cell_width, first_row * cell_height, (last_column + 1) * cell_width - 1,
          (last_row + 1) * cell_height - 1};
}

PixelBox framebuffer_difference(const Framebuffer& now, const Framebuffer& shown) {
  PixelBox box;
  const int width = now.width;
  for (int y = 0; y < now.height; ++y) {
    const std::uint8_t* a = now.pixels + y * width;
    const std::uint8_t* b = shown.pixels + y * width;
    if (std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) continue;
    int first = 0, last = width - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    box.add({first, y, last, y});
  }
  return box;
}

bool same_colours(const Framebuffer& a, const Framebuffer& b) {
  return a.width == b.width && a.height == b.height && a.colours == b.colours && a.background == b.background &&
         a.mode_palette == b.mode_palette && a.monochrome == b.monochrome;
}

struct Packer {
  const SDL_PixelFormat& format;
  Uint32 operator()(Rgb c) const {
    return (Uint32{c.r} >> format.Rloss << format.Rshift) | (Uint32{c.g} >> format.Gloss << format.Gshift) |
           (Uint32{c.b} >> format.Bloss << format.Bshift) | format.Amask;
  }
};

// Scales `box` into the frame: each source pixel fills its block of window
// pixels; rows that repeat a source row are copied.
template <typename PixelAt>
void scale_into(SDL_Surface& target, const WindowLayout& layout, PixelBox box, PixelAt pixel_at) {
  const SDL_Rect& frame = layout.frame;
  const int x0 = layout.first_column(box.left), x1 = layout.first_column(box.right + 1);
  if (x1 <= x0) return;
  thread_local std::vector<Uint32> row_buffer;
  row_buffer.resize(static_cast<std::size_t>(frame.w));
  Uint32* const row = row_buffer.data();
  for (int sy = box.top; sy <= box.bottom; ++sy) {
    const int first_row = layout.first_row(sy), end_row = layout.first_row(sy + 1);
    if (first_row == end_row) continue;  // a window smaller than the picture skips rows
    for (int sx = box.left; sx <= box.right; ++sx) {
      const Uint32 pixel = pixel_at(sx, sy);
      for (int x = layout.first_column(sx); x < layout.first_column(sx + 1); ++x) row[x] = pixel;
    }
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(Uint32);
    for (int y = first_row; y < end_row; ++y) {
      auto* out = static_cast<Uint8*>(target.pixels) + (frame.y + y) * target.pitch +
                  static_cast<std::ptrdiff_t>(frame.x + x0) * static_cast<std::ptrdiff_t>(sizeof(Uint32));
      std::memcpy(out, row + x0, bytes);
    }
  }
}

}  // namespace

void PixelBox::add(const PixelBox& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

WindowLayout make_window_layout(int window_width, int window_height, int source_width, int source_height) {
  WindowLayout layout;
  layout.window_width = window_width;
  layout.window_height = window_height;
  layout.source_width = source_width;
  layout.source_height = source_height;
  // Whole multiples of the mode's width where they fit, always 4:3; a
  // window too small for one is filled as far as 4:3 allows.
  const int multiple = std::min(window_width / source_width, window_height * 4 / 3 / source_width);
  int frame_width = multiple >= 1 ? multiple * source_width : std::min(window_width, window_height * 4 / 3);
  frame_width = std::max(frame_width, 1);
  const int frame_height = std::max(frame_width * 3 / 4, 1);
  layout.frame = {(window_width - frame_width) / 2, (window_height - frame_height) / 2, frame_width, frame_height};
  auto starts = [](int source, int target) {
    // The first target pixel t with t * source / target >= s: nearest
    // neighbour, t showing source pixel t * source / target.
    std::vector<int> start;
    for (int s = 0; s <= source; ++s) {
      start.push_back(static_cast<int>((static_cast<long long>(s) * target + source - 1) / source));
    }
    return start;
  };
  layout.column_start = starts(source_width, frame_width);
  layout.row_start = starts(source_height, frame_height);
  return layout;
}

WindowPicture::WindowPicture() { render_text_screen(text_, text_picture_, false); }

PixelBox WindowPicture::difference(const Machine& machine, bool cursor_on, bool& all) const {
  all = machine.graphics_mode != graphics_;
  if (all) return {0, 0, 0, 0};
  if (graphics_) {
    if (!same_colours(machine.framebuffer, framebuffer_)) {
      all = true;
      return {0, 0, 0, 0};
    }
    return framebuffer_difference(machine.framebuffer, framebuffer_);
  }
  PixelBox box = text_difference(machine.text, text_);
  const PixelBox cursor_now = cursor_box(machine.text, cursor_on), cursor_shown = cursor_box(text_, cursor_on_);
  if (cursor_now.left != cursor_shown.left || cursor_now.top != cursor_shown.top ||
      cursor_now.empty() != cursor_shown.empty()) {
    box.add(cursor_now);
    box.add(cursor_shown);
  }
  return box;
}

void WindowPicture::take(const Machine& machine, bool cursor_on) {
  graphics_ = machine.graphics_mode;
  if (graphics_) {
    const Framebuffer& from = machine.framebuffer;
    framebuffer_.width = from.width;
    framebuffer_.height = from.height;
    framebuffer_.colours = from.colours;
    framebuffer_.mode_palette = from.mode_palette;
    framebuffer_.background = from.background;
    framebuffer_.monochrome = from.monochrome;
    std::memcpy(framebuffer_.pixels, from.pixels, from.pixel_count());
    return;
  }
  text_ = machine.text;
  cursor_on_ = cursor_on;
  render_text_screen(text_, text_picture_, cursor_on_);
  other_phase_valid_ = false;
}

PixelBox WindowPicture::blink(bool cursor_on) {
  if (graphics_ || cursor_on == cursor_on_) return {};
  // The picture of the other phase is kept, so a screen that stays as it is
  // blinks without being drawn again.
  if (!other_phase_valid_) render_text_screen(text_, other_phase_, cursor_on);
  std::swap(text_picture_, other_phase_);
  other_phase_valid_ = true;
  cursor_on_ = cursor_on;
  return cursor_on_screen(text_) ? cell_box(text_.column, text_.row) : PixelBox{};
}

SDL_Rect WindowPicture::draw(SDL_Surface& target, const WindowLayout& layout, PixelBox box, bool all) const {
  const Packer pack{*target.format};
  if (all) {
    box = {0, 0, width() - 1, height() - 1};
    SDL_FillRect(&target, nullptr, pack(Rgb{0, 0, 0}));
  }
  if (box.empty()) return {0, 0, 0, 0};
  if (graphics_) {
    // Every index packed once per drawing: the palette may have changed.
    Uint32 packed[256];
    for (std::size_t index = 0; index < std::size(packed); ++index) {
      packed[index] = pack(framebuffer_.rgb_of(static_cast<std::uint8_t>(index)));
    }
    const int stride = framebuffer_.width;
    scale_into(target, layout, box, [&](int x, int y) { return packed[framebuffer_.pixels[y * stride + x]]; });
  } else {
    scale_into(target, layout, box, [&](int x, int y) { return pack(text_picture_.at(x, y)); });
  }
  if (all) return {0, 0, target.w, target.h};
  const int x0 = layout.first_column(box.left), x1 = layout.first_column(box.right + 1);
  const int y0 = layout.first_row(box.top), y1 = layout.first_row(box.bottom + 1);
  return {layout.frame.x + x0, layout.frame.y + y0, x1 - x0, y1 - y0};
}

}  // namespace platform
