// The graphics screen through the kitty graphics protocol: the mode's exact
// pixels as one image (24-bit RGB, zlib-compressed, base64 in chunks),
// enlarged here by the largest whole multiple that fits and shown at the
// terminal's own pixels, so no column is wider than another. (kitty would
// stretch an image onto a count of cells, which is seldom a whole multiple.)
// Only a terminal too small for the mode's own size gets it shrunk onto
// cells. A frame that changes part of the screen sends only that box,
// written into the image in place.
#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "devices/terminal/base64_text.h"
#include "devices/terminal/terminal_picture.h"
#include "machine/machine.h"

namespace platform {
namespace {

// Our image's id (any number the program alone uses in this terminal; the
// one kitty_delete_all_ours names).
constexpr int image_id = 1993;
// Base64 bytes in one chunk: the protocol's limit.
constexpr std::size_t chunk_size = 4096;
// The whole picture (a new mode, a resize) compressed well, about 14 KB for
// the menu; the frames of a running program fast, as they come 60 a second.
constexpr int whole_picture_compression = Z_DEFAULT_COMPRESSION;
constexpr int change_compression = Z_BEST_SPEED;
constexpr std::string_view command_start = "\x1b_G";
constexpr std::string_view command_end = "\x1b\\";

// One command with its data: the keys go with the first chunk only.
void append_command(std::string& out, const std::string& keys, const std::string& payload) {
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t length = std::min(chunk_size, payload.size() - at);
    const bool last = at + length == payload.size();
    out += command_start;
    if (first) out += keys + ',';
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, length);
    out += command_end;
    at += length;
    first = false;
  } while (at < payload.size());
}

class KittyPicture final : public TerminalPicture {
 public:
  void frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) override;
  void remove(std::string& out) override {
    if (!image_shown_) return;
    out += kitty_delete_all_ours;
    image_shown_ = false;
  }

 private:
  // The box's pixels as RGB, compressed, in base64.
  std::string encoded(const ShownPixels& pixels, const PictureBox& box, int compression_level);
  // The changed box as frame edits of one chunk each.
  void append_change(const ShownPixels& pixels, const PictureBox& box, std::string& out);

  bool image_shown_ = false;
  int image_width_ = 0, image_height_ = 0;  // the source's size
  int scale_ = 1;                           // terminal pixels per source pixel, each way
  std::vector<unsigned char> rgb_, compressed_;
};

std::string KittyPicture::encoded(const ShownPixels& pixels, const PictureBox& box, int compression_level) {
  rgb_.clear();
  const auto scale = static_cast<std::size_t>(scale_);
  const std::size_t row_bytes = static_cast<std::size_t>(box.width()) * scale * 3;
  rgb_.reserve(row_bytes * static_cast<std::size_t>(box.height()) * scale);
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
    for (std::size_t copy = 1; copy < scale; ++copy) {
      rgb_.insert(rgb_.end(), rgb_.begin() + static_cast<std::ptrdiff_t>(row_start),
                  rgb_.begin() + static_cast<std::ptrdiff_t>(row_start + row_bytes));
    }
  }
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
                       ",v=" + std::to_string(pixels.height() * scale_) + ",i=" + std::to_string(image_id) + ",p=1" +
                       shrunk + ",C=1,q=2",
                   payload);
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
                 "a=f,r=1,i=" + std::to_string(image_id) + ",x=" + std::to_string(box.left * scale_) +
                     ",y=" + std::to_string(box.top * scale_) + ",s=" + std::to_string(box.width() * scale_) +
                     ",v=" + std::to_string(box.height() * scale_) + ",f=24,o=z,X=1,q=2",
                 payload);
}

}  // namespace

std::unique_ptr<TerminalPicture> make_kitty_picture() { return std::make_unique<KittyPicture>(); }

}  // namespace platform
