// The graphics screen through the kitty graphics protocol: the mode's exact
// pixels as one image (24-bit RGB, zlib-compressed, base64 in chunks),
// enlarged here by the largest whole multiple that fits and shown at the
// terminal's own pixels, so no column is wider than another. (kitty would
// stretch an image onto a count of cells, which is seldom a whole multiple.)
// Only a terminal too small for the mode's own size gets it shrunk onto
// cells. A frame that changes part of the screen sends only that box,
// written into the image in place.
// Inside tmux every command goes through tmux's passthrough, and the image
// is shown by kitty's Unicode placeholders: cells of text that tmux keeps
// and redraws. kitty fits such an image onto the cells it names, so the
// image is made exactly as large as those cells, the enlarged picture at
// its top left and black beyond it.
#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "devices/terminal/base64_text.h"
#include "devices/terminal/kitty_placeholders.h"
#include "devices/terminal/terminal_picture.h"
#include "devices/terminal/tmux_passthrough.h"
#include "machine/cp437.h"
#include "machine/machine.h"

namespace platform {
namespace {

// Our image's id (any number the program alone uses in this terminal; the
// one kitty_delete_all_ours names).
constexpr int image_id = 1993;
// Inside tmux: a placeholder's foreground colour names the image, and only
// one of the 256 colours reaches every terminal tmux draws on as it is.
constexpr int placeholder_image_id = 193;
// Base64 bytes in one chunk: the protocol's limit.
constexpr std::size_t chunk_size = 4096;
// The whole picture (a new mode, a resize) compressed well, about 14 KB for
// the menu; the frames of a running program fast, as they come 60 a second.
constexpr int whole_picture_compression = Z_DEFAULT_COMPRESSION;
constexpr int change_compression = Z_BEST_SPEED;
constexpr std::string_view command_start = "\x1b_G";
constexpr std::string_view command_end = "\x1b\\";

// One command with its data: the keys go with the first chunk only. Through
// tmux each chunk is wrapped on its own, well within what tmux holds.
void append_command(std::string& out, const std::string& keys, const std::string& payload, bool through_tmux) {
  std::size_t at = 0;
  bool first = true;
  std::string chunk;
  do {
    const std::size_t length = std::min(chunk_size, payload.size() - at);
    const bool last = at + length == payload.size();
    std::string& to = through_tmux ? chunk : out;
    chunk.clear();
    to += command_start;
    if (first) to += keys + ',';
    to += last ? "m=0;" : "m=1;";
    to.append(payload, at, length);
    to += command_end;
    if (through_tmux) append_wrapped_for_tmux(out, chunk);
    at += length;
    first = false;
  } while (at < payload.size());
}

int cells_for(int pixels, int cell_pixels) { return (pixels + cell_pixels - 1) / cell_pixels; }

class KittyPicture final : public TerminalPicture {
 public:
  explicit KittyPicture(bool through_tmux)
      : through_tmux_(through_tmux), id_(through_tmux ? placeholder_image_id : image_id) {}
  void frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) override;
  void remove(std::string& out) override {
    if (!image_shown_) return;
    out += kitty_delete_ours(through_tmux_);
    image_shown_ = false;
  }

 private:
  // The box's pixels as RGB, compressed, in base64; `pad_right` and
  // `pad_bottom` black terminal pixels beyond it.
  std::string encoded(const ShownPixels& pixels, const PictureBox& box, int compression_level, int pad_right = 0,
                      int pad_bottom = 0);
  // The changed box as frame edits of one chunk each.
  void append_change(const ShownPixels& pixels, const PictureBox& box, std::string& out);
  // The whole picture shown on cells of text (inside tmux).
  void append_placed_by_cells(const ShownPixels& pixels, bool fits, std::string& out);

  bool through_tmux_;
  int id_;
  bool image_shown_ = false;
  int image_width_ = 0, image_height_ = 0;  // the source's size
  int scale_ = 1;                           // terminal pixels per source pixel, each way
  std::vector<unsigned char> rgb_, compressed_;
};

std::string KittyPicture::encoded(const ShownPixels& pixels, const PictureBox& box, int compression_level,
                                  int pad_right, int pad_bottom) {
  rgb_.clear();
  const auto scale = static_cast<std::size_t>(scale_);
  const std::size_t row_bytes =
      (static_cast<std::size_t>(box.width()) * scale + static_cast<std::size_t>(pad_right)) * 3;
  rgb_.reserve(row_bytes * (static_cast<std::size_t>(box.height()) * scale + static_cast<std::size_t>(pad_bottom)));
  for (int y = box.top; y <= box.bottom; ++y) {
    // A picture for the largest terminals takes a while: a break ends it.
    if (machine().break_requested.load()) return {};
    const std::uint8_t* row = pixels.row(y);
    const std::size_t row_start = rgb_.size();
    for (int x = box.left; x <= box.right; ++x) {
      const Rgb& c = shown_colour_rgb(row[x]);
      for (std::size_t copy = 0; copy < scale; ++copy) {
        rgb_.push_back(c.r);
        rgb_.push_back(c.g);
        rgb_.push_back(c.b);
      }
    }
    rgb_.resize(row_start + row_bytes, 0);
    for (std::size_t copy = 1; copy < scale; ++copy) {
      rgb_.insert(rgb_.end(), rgb_.begin() + static_cast<std::ptrdiff_t>(row_start),
                  rgb_.begin() + static_cast<std::ptrdiff_t>(row_start + row_bytes));
    }
  }
  rgb_.resize(rgb_.size() + row_bytes * static_cast<std::size_t>(pad_bottom), 0);
  uLongf length = compressBound(static_cast<uLong>(rgb_.size()));
  compressed_.resize(length);
  if (compress2(compressed_.data(), &length, rgb_.data(), static_cast<uLong>(rgb_.size()), compression_level) != Z_OK) {
    return {};
  }
  std::string base64;
  base64.reserve((length + 2) / 3 * 4);
  append_base64(base64, compressed_.data(), length);
  return base64;
}

void KittyPicture::frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) {
  if (changed.empty() && !must_send_all_) return;
  if (must_send_all_ || pixels.width() != image_width_ || pixels.height() != image_height_) {
    remove(out);
    const PixelPlacement place = place_pixels(size_, pixels.width(), 0);
    const int multiple = place.width / std::max(pixels.width(), 1);
    scale_ = std::max(multiple, 1);
    if (through_tmux_) {
      append_placed_by_cells(pixels, multiple >= 1, out);
      return;
    }
    const PictureBox all{0, 0, pixels.width() - 1, pixels.height() - 1};
    // An enlarged picture is mostly repeats: fast compression does as well.
    const std::string payload = encoded(pixels, all, scale_ > 1 ? change_compression : whole_picture_compression);
    if (payload.empty()) return;
    out += "\x1b[" + std::to_string(place.row) + ';' + std::to_string(place.column) + 'H';
    // Without moving the cursor, without answers; on the given cells only
    // where it must shrink to fit.
    const std::string shrunk =
        multiple >= 1 ? "" : ",c=" + std::to_string(place.columns) + ",r=" + std::to_string(place.rows);
    append_command(out,
                   "a=T,f=24,o=z,s=" + std::to_string(pixels.width() * scale_) +
                       ",v=" + std::to_string(pixels.height() * scale_) + ",i=" + std::to_string(id_) + ",p=1" +
                       shrunk + ",C=1,q=2",
                   payload, false);
    image_width_ = pixels.width();
    image_height_ = pixels.height();
    image_shown_ = true;
    must_send_all_ = false;
    return;
  }
  append_change(pixels, changed, out);
}

void KittyPicture::append_change(const ShownPixels& pixels, const PictureBox& box, std::string& out) {
  const std::string payload = encoded(pixels, box, change_compression);
  if (payload.empty()) return;
  if (payload.size() > chunk_size && box.height() > 1) {
    // A frame edit in chunks is taken for a new image (kitty 0.26): a box
    // too large for one chunk goes as two halves, each in one command.
    const int middle = box.top + box.height() / 2;
    append_change(pixels, {box.left, box.top, box.right, middle - 1}, out);
    append_change(pixels, {box.left, middle, box.right, box.bottom}, out);
    return;
  }
  if (payload.size() > chunk_size && box.width() > 1) {
    // One row of a much enlarged picture: its two halves across.
    const int middle = box.left + box.width() / 2;
    append_change(pixels, {box.left, box.top, middle - 1, box.bottom}, out);
    append_change(pixels, {middle, box.top, box.right, box.bottom}, out);
    return;
  }
  // The box written over the image's first frame, replacing what was there.
  append_command(out,
                 "a=f,r=1,i=" + std::to_string(id_) + ",x=" + std::to_string(box.left * scale_) +
                     ",y=" + std::to_string(box.top * scale_) + ",s=" + std::to_string(box.width() * scale_) +
                     ",v=" + std::to_string(box.height() * scale_) + ",f=24,o=z,X=1,q=2",
                 payload, through_tmux_);
}

void KittyPicture::append_placed_by_cells(const ShownPixels& pixels, bool fits, std::string& out) {
  const PixelPlacement place = place_pixels(size_, pixels.width(), 0);
  const int most_cells = static_cast<int>(kitty_placeholder_mark_count);
  // Each row and column of cells needs a mark of its own.
  while (scale_ > 1 && cells_for(pixels.width() * scale_, place.cell_width) > most_cells) --scale_;
  const int width = pixels.width() * scale_, height = pixels.height() * scale_;
  const int columns = std::min({cells_for(width, place.cell_width), std::max(size_.columns, 1), most_cells});
  const int rows = std::min({cells_for(height, place.cell_height), std::max(size_.rows, 1), most_cells});
  // Too small a terminal: kitty shrinks the picture onto the cells.
  const int pad_right = fits ? std::max(columns * place.cell_width - width, 0) : 0;
  const int pad_bottom = fits ? std::max(rows * place.cell_height - height, 0) : 0;
  const PictureBox all{0, 0, pixels.width() - 1, pixels.height() - 1};
  const std::string payload =
      encoded(pixels, all, scale_ > 1 ? change_compression : whole_picture_compression, pad_right, pad_bottom);
  if (payload.empty()) return;
  // A virtual placement: shown wherever its placeholders are.
  append_command(out,
                 "a=T,U=1,f=24,o=z,s=" + std::to_string(width + pad_right) +
                     ",v=" + std::to_string(height + pad_bottom) + ",i=" + std::to_string(id_) +
                     ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",q=2",
                 payload, true);
  const int column = 1 + (size_.columns - columns) / 2, row = 1 + (size_.rows - rows) / 2;
  out += "\x1b[0;38;5;" + std::to_string(id_) + 'm';
  for (int r = 0; r < rows; ++r) {
    out += "\x1b[" + std::to_string(row + r) + ';' + std::to_string(column) + 'H';
    for (int c = 0; c < columns; ++c) append_kitty_placeholder(out, r, c);
  }
  out += "\x1b[0m";
  image_width_ = pixels.width();
  image_height_ = pixels.height();
  image_shown_ = true;
  must_send_all_ = false;
}

}  // namespace

std::unique_ptr<TerminalPicture> make_kitty_picture(bool through_tmux) {
  return std::make_unique<KittyPicture>(through_tmux);
}

std::string kitty_delete_ours(bool through_tmux) {
  return through_tmux ? wrapped_for_tmux("\x1b_Ga=d,d=I,i=" + std::to_string(placeholder_image_id) + ",q=2\x1b\\")
                      : std::string(kitty_delete_all_ours);
}

}  // namespace platform
