#include "devices/window/window_picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "machine/glyphs.h"
#include "rendering/screen_render.h"

namespace platform {
namespace {

constexpr int cell_width = text_cell_width;
constexpr int cell_height = text_cell_height;

// Visible differences closer than this on a row are sent as one span.
constexpr int span_gap_pixels = 16;
// What memory brings at a time.
constexpr int cache_line_bytes = 64;

PixelBox cell_box(int column, int row) {  // 0-based
  return {column * cell_width, row * cell_height, (column + 1) * cell_width - 1, (row + 1) * cell_height - 1};
}

// Whether two cells show the same pixels: the same character and colours,
// or glyphs and colours that come out alike (a blank in another foreground).
bool cells_look_alike(const TextCell& a, const TextCell& b) {
  if (a.character == b.character && a.attribute == b.attribute) return true;
  const int fa = a.attribute & 0x0F, ba = a.attribute >> 4, fb = b.attribute & 0x0F, bb = b.attribute >> 4;
  for (int y = 0; y < cell_height; ++y) {
    const unsigned ga = text_glyphs_8x16[a.character][y], gb = text_glyphs_8x16[b.character][y];
    if (((ga & gb) && fa != fb) || ((ga & ~gb & 0xFFu) && fa != bb) || ((~ga & gb & 0xFFu) && ba != fb) ||
        ((~ga & ~gb & 0xFFu) && ba != bb)) {
      return false;
    }
  }
  return true;
}

// The cells that would show differently, and the cursor's cells when it
// moved or blinked.
void find_changed_cells(const TextScreen& now, bool cursor_now, const TextLook& look, bool cursor_shown,
                        TextChanges& changed) {
  look.find(now, changed);
  const TextScreen& shown = look.shown();
  const bool on_now = cursor_now && now.cursor_on_screen(), on_shown = cursor_shown && shown.cursor_on_screen();
  const bool cursor_stays = on_now == on_shown && (!on_now || (now.column == shown.column && now.row == shown.row));
  for (int row = 0; row < text_rows; ++row) {
    if (!changed.row[row]) continue;
    for (int column = 0; column < text_columns; ++column) {
      // The cursor shows in its cell's foreground: a blank that changed
      // only that looks different under it.
      const bool under_cursor = on_now && cursor_stays && column == now.column - 1 && row == now.row - 1;
      bool& cell = changed.cell[row][column];
      if (cell && !under_cursor) cell = !cells_look_alike(now.cells[row][column], shown.cells[row][column]);
    }
  }
  if (cursor_stays) return;
  if (on_now) changed.cell[now.row - 1][now.column - 1] = true;
  if (on_shown) changed.cell[shown.row - 1][shown.column - 1] = true;
}

ChangedRegion region_of_cells(const TextChanges& changed) {
  RegionBuilder builder;
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns;) {
      if (!changed.cell[row][column]) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < text_columns && changed.cell[row][column]) ++column;
      PixelBox span = cell_box(first, row);
      span.add(cell_box(column - 1, row));
      builder.add_span(span);
    }
  }
  return builder.finish();
}

// The colour each of the 256 stored indices shows as, as one number.
using ShownColours = std::array<std::uint32_t, 256>;

ShownColours shown_colours(const Framebuffer& framebuffer) {
  ShownColours colours{};
  for (std::size_t index = 0; index < colours.size(); ++index) {
    const Rgb c = framebuffer.rgb_of(static_cast<std::uint8_t>(index));
    colours[index] = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
  return colours;
}

// Whether no two of the mode's `count` indices show the same colour: then a
// pixel shows another colour when its index changed. (Only a stored index
// beyond the mode's could show alike and would then be sent unchanged.)
bool one_index_per_colour(const ShownColours& colours, int count) {
  ShownColours used = colours;
  const auto end = used.begin() + std::clamp(count, 0, static_cast<int>(used.size()));
  std::sort(used.begin(), end);
  return std::adjacent_find(used.begin(), end) == end;
}

// The spans of a row whose pixels show another colour now, looked at in
// the column blocks `blocks` only (the rest of the row is as shown), eight
// pixels at a time. With the same colours on both sides only bytes that
// differ can; with one index per colour, every byte that differs does.
template <typename Add>
void visible_spans(const std::uint8_t* now, const std::uint8_t* shown, Framebuffer::ColumnBlocks blocks, int width,
                   const ShownColours& now_colours, const ShownColours& colours_shown, bool same_colours,
                   bool indices_tell, Add add) {
  int first = -1, last = -1;
  auto take = [&](int from, int to) {
    if (first >= 0 && from - last > span_gap_pixels) {
      add(first, last);
      first = -1;
    }
    if (first < 0) first = from;
    last = to;
  };
  auto differs = [&](int x) { return now_colours[now[x]] != colours_shown[shown[x]]; };
  constexpr int word = sizeof(std::uint64_t);
  constexpr int block = Framebuffer::column_block;
  while (blocks != 0) {
    // The next run of written blocks, as columns of the row.
    const int low_block = std::countr_zero(blocks);
    const int run = std::countr_one(blocks >> low_block);
    blocks = run + low_block >= 64 ? 0 : blocks & (~Framebuffer::ColumnBlocks{0} << (low_block + run));
    const int left = low_block * block, end = std::min((low_block + run) * block, width);
    if (left >= end) break;
    if (same_colours && std::memcmp(now + left, shown + left, static_cast<std::size_t>(end - left)) == 0) continue;
    int x = left;
    for (; x + word <= end; x += word) {
      std::uint64_t a = 0, b = 0;
      std::memcpy(&a, now + x, sizeof a);
      std::memcpy(&b, shown + x, sizeof b);
      if (same_colours && a == b) continue;
      // One byte of `changed` for each pixel that shows another colour, in
      // memory order.
      std::uint64_t changed = a ^ b;
      if (!same_colours || !indices_tell) {
        std::uint8_t bytes[word] = {};
        for (int i = 0; i < word; ++i) bytes[i] = differs(x + i) ? 0xFF : 0;
        std::memcpy(&changed, bytes, sizeof changed);
        if (changed == 0) continue;
      }
      constexpr bool little = std::endian::native == std::endian::little;
      const int low = std::countr_zero(changed) / 8, high = std::countl_zero(changed) / 8;
      take(x + (little ? low : high), x + word - 1 - (little ? high : low));
    }
    for (; x < end; ++x) {
      if (differs(x)) take(x, x);
    }
  }
  if (first >= 0) add(first, last);
}

// Where the colours are as shown, only the column blocks written since the
// last look can differ.
ChangedRegion framebuffer_difference(const Framebuffer& now, const Framebuffer& shown, const FramebufferLook& look) {
  const ShownColours now_colours = shown_colours(now), colours_shown = shown_colours(shown);
  const bool same_colours = now_colours == colours_shown;
  const bool indices_tell = same_colours && one_index_per_colour(now_colours, now.colours);
  const Framebuffer::ColumnBlocks whole_row = Framebuffer::blocks_of(0, now.width - 1);
  const int width = now.width;
  // The written blocks are asked for from memory all at once, before any is
  // compared: a small change's rows, each a short stretch apart from the
  // next, then arrive together rather than one after the other.
  std::array<Framebuffer::ColumnBlocks, max_height> row_blocks;
  for (int y = 0; y < now.height; ++y) {
    const Framebuffer::ColumnBlocks blocks = same_colours ? look.blocks_to_compare(now, y) : whole_row;
    row_blocks[static_cast<std::size_t>(y)] = blocks;
    if (blocks == 0) continue;
    const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(y) * width;
    const int left = std::countr_zero(blocks) * Framebuffer::column_block;
    const int end = std::min((64 - std::countl_zero(blocks)) * Framebuffer::column_block, width);
    for (int x = left; x < end; x += cache_line_bytes) {
      __builtin_prefetch(now.pixels + start + x);
      __builtin_prefetch(shown.pixels + start + x);
    }
  }
  RegionBuilder builder;
  for (int y = 0; y < now.height; ++y) {
    const Framebuffer::ColumnBlocks blocks = row_blocks[static_cast<std::size_t>(y)];
    if (blocks == 0) continue;
    const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(y) * width;
    visible_spans(now.pixels + start, shown.pixels + start, blocks, width, now_colours, colours_shown, same_colours,
                  indices_tell, [&](int left, int right) {
                    builder.add_span({left, y, right, y});
                  });
  }
  return builder.finish();
}

struct Packer {
  const SDL_PixelFormat& format;
  Uint32 operator()(Rgb c) const {
    return (Uint32{c.r} >> format.Rloss << format.Rshift) | (Uint32{c.g} >> format.Gloss << format.Gshift) |
           (Uint32{c.b} >> format.Bloss << format.Bshift) | format.Amask;
  }
};

// Row `sy` of `box`, each source pixel `Multiple` times.
template <int Multiple, typename PixelAt>
void expand_row(Uint32* out, PixelBox box, int sy, PixelAt pixel_at) {
  for (int sx = box.left; sx <= box.right; ++sx) {
    const Uint32 pixel = pixel_at(sx, sy);
    for (int i = 0; i < Multiple; ++i) *out++ = pixel;
  }
}

// `share` of b (out of AxisScale::blend_whole) over a, each 8-bit channel
// of the 32-bit pixels apart: two channels at a time in the halves of a word.
Uint32 blend(Uint32 a, Uint32 b, Uint32 share) {
  constexpr Uint32 channels = 0x00FF00FF;
  const Uint32 keep = AxisScale::blend_whole - share;
  const Uint32 low = ((a & channels) * keep + (b & channels) * share) >> 8 & channels;
  const Uint32 high = ((a >> 8 & channels) * keep + (b >> 8 & channels) * share) >> 8 & channels;
  return low | high << 8;
}

// `share` of b over a where they differ: most neighbours are alike.
Uint32 mix(Uint32 a, Uint32 b, Uint32 share) { return a == b ? a : blend(a, b, share); }

// The picture's colour numbers and the window colour of each.
struct SourcePixels {
  const std::uint8_t* pixels;
  int stride;
  const Uint32* packed;
  const std::uint8_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The frame columns of source columns [left, right] of `line`, from the
// first that shows `left`: each source pixel's run of unblended columns,
// then its blend with the next where there is one.
void scale_row(Uint32* out, const AxisScale& columns, int left, int right, const std::uint8_t* line,
               const Uint32* packed) {
  // Twice across, nothing blended (the text screen in a window of twice
  // its width): each source pixel two window pixels, without the tables.
  if (columns.multiple == 2) {
    for (int s = left; s <= right; ++s) {
      const Uint32 pixel = packed[line[s]];
      out[0] = pixel;
      out[1] = pixel;
      out += 2;
    }
    return;
  }
  const auto at = [](int s) { return static_cast<std::size_t>(s); };
  // A blend of `left` with the pixel before it comes first.
  if (columns.first[at(left)] < columns.start[at(left)]) {
    *out++ = mix(packed[line[left - 1]], packed[line[left]], columns.after[at(left - 1)]);
  }
  for (int s = left; s <= right; ++s) {
    const Uint32 pixel = packed[line[s]];
    for (int i = columns.run[at(s)]; i > 0; --i) *out++ = pixel;
    if (const Uint32 share = columns.after[at(s)]; share > 0) *out++ = mix(pixel, packed[line[s + 1]], share);
  }
}

// The frame's pixels of `box` where the scaling blends: frame rows in
// order, each a source row scaled across (copied again while its run
// lasts) or the blend of two. A source row whose pixels in the box are
// those of the row scaled last is not scaled again: most of a picture is
// flat.
void scale_sharp(SDL_Surface& target, const WindowLayout& layout, PixelBox box, const SourcePixels& source,
                 Uint32* buffers) {
  const AxisScale &columns = layout.columns, &rows = layout.rows;
  const auto at = [](int s) { return static_cast<std::size_t>(s); };
  const int x0 = columns.first[at(box.left)], x1 = columns.past[at(box.right)];
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(Uint32);
  // The source columns the frame columns look at.
  const int lowest = std::max(box.left - 1, 0), highest = std::min(box.right + 1, columns.source_size - 1);
  const auto span_bytes = static_cast<std::size_t>(highest - lowest) + 1;
  const auto alike = [&](int a, int b) {
    return std::memcmp(source.row(a) + lowest, source.row(b) + lowest, span_bytes) == 0;
  };
  Uint32* scaled = buffers;
  Uint32* other = buffers + layout.frame_width;
  int scaled_row = -1;
  const auto take_row = [&](int sy) {
    if (scaled_row == sy) return;
    if (scaled_row < 0 || !alike(scaled_row, sy)) {
      scale_row(scaled, columns, box.left, box.right, source.row(sy), source.packed);
    }
    scaled_row = sy;
  };
  const auto frame_row = [&](int y) {
    auto* row = static_cast<Uint8*>(target.pixels) + (layout.frame_y + y) * target.pitch;
    return reinterpret_cast<Uint32*>(row) + layout.frame_x + x0;
  };
  // Frame row `y`: source row `sy` blended with the next by `share`.
  const auto blend_rows = [&](int y, int sy, Uint32 share) {
    take_row(sy);
    Uint32* out = frame_row(y);
    if (alike(sy, sy + 1)) {
      std::memcpy(out, scaled, bytes);
      return;
    }
    scale_row(other, columns, box.left, box.right, source.row(sy + 1), source.packed);
    for (int x = 0; x < x1 - x0; ++x) out[x] = mix(scaled[x], other[x], share);
    std::swap(scaled, other);
    scaled_row = sy + 1;
  };
  int y = rows.first[at(box.top)];
  if (y < rows.start[at(box.top)]) blend_rows(y++, box.top - 1, rows.after[at(box.top - 1)]);
  for (int sy = box.top; sy <= box.bottom; ++sy) {
    if (rows.run[at(sy)] > 0) {
      take_row(sy);
      for (int i = rows.run[at(sy)]; i > 0; --i) std::memcpy(frame_row(y++), scaled, bytes);
    }
    if (const Uint32 share = rows.after[at(sy)]; share > 0) blend_rows(y++, sy, share);
  }
}

// The frame's pixels of `box` at a whole multiple in both directions: each
// source pixel fills its block, rows that repeat a source row are copied.
template <typename PixelAt>
void scale_whole(SDL_Surface& target, const WindowLayout& layout, PixelBox box, int x0, int x1, PixelAt pixel_at) {
  const AxisScale& columns = layout.columns;
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(Uint32);
  for (int sy = box.top; sy <= box.bottom; ++sy) {
    const int first_row = layout.first_row(sy), end_row = layout.rows.past[static_cast<std::size_t>(sy)];
    if (first_row >= end_row) continue;  // a window smaller than the picture skips rows
    // Scaled straight into the first window row that shows it, then copied
    // to the others.
    const auto frame_row = [&](int y) {
      return reinterpret_cast<Uint32*>(static_cast<Uint8*>(target.pixels) + (layout.frame_y + y) * target.pitch) +
             layout.frame_x;
    };
    Uint32* const row = frame_row(first_row);
    // Most often the frame is a whole multiple of the picture's width:
    // then every source pixel is that many window pixels, without looking
    // each up.
    switch (columns.multiple) {
      case 1: expand_row<1>(row + x0, box, sy, pixel_at); break;
      case 2: expand_row<2>(row + x0, box, sy, pixel_at); break;
      case 3: expand_row<3>(row + x0, box, sy, pixel_at); break;
      default:
        for (int x = x0; x < x1; ++x) row[x] = pixel_at(columns.source[static_cast<std::size_t>(x)], sy);
        break;
    }
    for (int y = first_row + 1; y < end_row; ++y) std::memcpy(frame_row(y) + x0, row + x0, bytes);
  }
}

// Scales `box` into the frame: the window pixels that show any of its
// source pixels.
void scale_into(SDL_Surface& target, const WindowLayout& layout, PixelBox box, const SourcePixels& source) {
  const auto pixel_at = [&](int x, int y) { return source.packed[source.row(y)[x]]; };
  const AxisScale &columns = layout.columns, &rows = layout.rows;
  const int x0 = layout.first_column(box.left), x1 = columns.past[static_cast<std::size_t>(box.right)];
  if (x1 <= x0) return;
  if (!rows.blends && !columns.blends) {
    scale_whole(target, layout, box, x0, x1, pixel_at);
    return;
  }
  // Two rows scaled across, for the rows that blend.
  thread_local std::vector<Uint32> buffers;
  buffers.resize(2 * static_cast<std::size_t>(layout.frame_width));
  scale_sharp(target, layout, box, source, buffers.data());
}

// Fills the window's pixels around the frame, which is drawn over whole.
void fill_letterbox(SDL_Surface& target, const WindowLayout& layout, Uint32 colour) {
  const int frame_right = layout.frame_x + layout.frame_width, frame_bottom = layout.frame_y + layout.frame_height;
  const SDL_Rect bands[] = {{0, 0, target.w, layout.frame_y},
                            {0, frame_bottom, target.w, target.h - frame_bottom},
                            {0, layout.frame_y, layout.frame_x, layout.frame_height},
                            {frame_right, layout.frame_y, target.w - frame_right, layout.frame_height}};
  for (const SDL_Rect& band : bands) {
    if (band.w > 0 && band.h > 0) SDL_FillRect(&target, &band, colour);
  }
}

}  // namespace

WindowPicture::WindowPicture() : text_pixels_(static_cast<std::size_t>(text_width * text_height)) {
  text_.looked(TextScreen{});
  draw_text_screen();
}

void WindowPicture::draw_cell(int column, int row) {
  std::uint8_t* origin =
      text_pixels_.data() + static_cast<std::ptrdiff_t>(row * cell_height * text_width + column * cell_width);
  text_cell_pixels(text_.shown(), column, row, cursor_on_,
                   [&](int x, int y, std::uint8_t colour) { origin[y * text_width + x] = colour; });
}

void WindowPicture::draw_text_screen() {
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) draw_cell(column, row);
  }
}

ChangedRegion WindowPicture::difference(const Machine& machine, bool cursor_on, bool& all) const {
  all = machine.graphics_mode != graphics_ || (graphics_ && (machine.framebuffer.width != framebuffer_.width ||
                                                             machine.framebuffer.height != framebuffer_.height));
  if (all) return {};
  if (graphics_) return framebuffer_difference(machine.framebuffer, framebuffer_, look_);
  TextChanges changed;
  find_changed_cells(machine.text, cursor_on, text_, cursor_on_, changed);
  return region_of_cells(changed);
}

void WindowPicture::take(const Machine& machine, bool cursor_on, const ChangedRegion* changed) {
  const bool was_graphics = graphics_;
  graphics_ = machine.graphics_mode;
  if (graphics_) {
    const Framebuffer& from = machine.framebuffer;
    look_.looked(from);
    const bool same_layout = was_graphics && from.width == framebuffer_.width && from.height == framebuffer_.height;
    // Where the colours stay as they were, a pixel outside the changed
    // region shows its colour already (its index may differ, its colour
    // does not): only the region's boxes are copied.
    if (changed && same_layout && shown_colours(from) == shown_colours(framebuffer_)) {
      const auto width = static_cast<std::size_t>(from.width);
      for (const PixelBox& box : *changed) {
        const auto span = static_cast<std::size_t>(box.right) - static_cast<std::size_t>(box.left) + 1;
        for (int y = box.top; y <= box.bottom; ++y) {
          const std::size_t first = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(box.left);
          std::memcpy(framebuffer_.pixels + first, from.pixels + first, span);
        }
      }
      return;
    }
    framebuffer_.take_mode_of(from);
    std::memcpy(framebuffer_.pixels, from.pixels, from.pixel_count());
    return;
  }
  // Only the cells that show differently are drawn again; the picture kept
  // from the last time in text mode is drawn whole.
  if (was_graphics) {
    text_.forget();
    text_.looked(machine.text);
    cursor_on_ = cursor_on;
    draw_text_screen();
    return;
  }
  TextChanges cells;
  find_changed_cells(machine.text, cursor_on, text_, cursor_on_, cells);
  text_.looked(machine.text);
  cursor_on_ = cursor_on;
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      if (cells.cell[row][column]) draw_cell(column, row);
    }
  }
}

ChangedRegion WindowPicture::blink(bool cursor_on) {
  if (graphics_ || cursor_on == cursor_on_) return {};
  cursor_on_ = cursor_on;
  ChangedRegion region;
  const TextScreen& shown = text_.shown();
  if (!shown.cursor_on_screen()) return region;
  draw_cell(shown.column - 1, shown.row - 1);
  region.add(cell_box(shown.column - 1, shown.row - 1));
  return region;
}

int WindowPicture::draw(SDL_Surface& target, const WindowLayout& layout, const ChangedRegion& region, bool all,
                        SDL_Rect* changed) const {
  const Packer pack{*target.format};
  ChangedRegion whole;
  if (all) {
    whole.add({0, 0, width() - 1, height() - 1});
    fill_letterbox(target, layout, pack(Rgb{0, 0, 0}));
  }
  const ChangedRegion& drawn = all ? whole : region;
  if (drawn.empty()) return 0;
  // Every index packed once per drawing: the palette may have changed.
  Uint32 packed[256];
  for (std::size_t index = 0; index < std::size(packed); ++index) {
    packed[index] =
        graphics_ ? pack(framebuffer_.rgb_of(static_cast<std::uint8_t>(index))) : pack(standard_palette[index & 0x0F]);
  }
  const std::uint8_t* pixels = graphics_ ? framebuffer_.pixels : text_pixels_.data();
  const int stride = graphics_ ? framebuffer_.width : text_width;
  int count = 0;
  for (const PixelBox& box : drawn) {
    scale_into(target, layout, box, {pixels, stride, packed});
    const int x0 = layout.first_column(box.left), x1 = layout.columns.past[static_cast<std::size_t>(box.right)];
    const int y0 = layout.first_row(box.top), y1 = layout.rows.past[static_cast<std::size_t>(box.bottom)];
    if (x1 > x0 && y1 > y0) changed[count++] = {layout.frame_x + x0, layout.frame_y + y0, x1 - x0, y1 - y0};
  }
  if (all) {
    changed[0] = {0, 0, target.w, target.h};
    return 1;
  }
  return count;
}

}  // namespace platform
