// The graphics screen through the inline-image protocol of iTerm2 (which
// WezTerm and VS Code's terminal speak too): PNG pictures in base64 in an
// OSC 1337 "File" command. The picture is enlarged here by the largest
// whole multiple that fits and shown at that very size in pixels, so no
// column is wider than another. A frame that changes part of the screen
// sends a picture of only the cells that part covers, placed on the first
// of them; where the cell size is not told, or the picture must shrink to
// fit, the whole picture goes again.
#include <algorithm>
#include <string>

#include "devices/terminal/base64_text.h"
#include "devices/terminal/terminal_picture.h"
#include "machine/machine.h"
#include "recording/png_image.h"

namespace platform {
namespace {

// The picture must not reach the last row: the terminal would scroll.
constexpr int spare_rows = 1;
constexpr std::string_view command_start = "\x1b]1337;File=inline=1;preserveAspectRatio=0;doNotMoveCursor=1";
constexpr char command_end = '\a';

class ItermPicture final : public TerminalPicture {
 public:
  void frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) override;

 private:
  // Target pixels [x0, x1) x [y0, y1) of the placed picture, as one image
  // shown `width` x `height` pixels large from its cell.
  void append_image(const ShownPixels& pixels, int x0, int y0, int x1, int y1, std::string& out);

  PixelPlacement place_;
  int source_width_ = 0, source_height_ = 0;
  int scale_ = 0;  // target pixels per source pixel; 0: shrunk to fit
  RgbImage image_;
  std::string png_;
};

void ItermPicture::frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) {
  if (changed.empty() && !must_send_all_) return;
  if (must_send_all_ || pixels.width() != source_width_ || pixels.height() != source_height_) {
    source_width_ = pixels.width();
    source_height_ = pixels.height();
    place_ = place_pixels(size_, source_width_, spare_rows);
    scale_ = place_.width / std::max(source_width_, 1);
    must_send_all_ = false;
  } else if (place_.exact && scale_ > 0) {
    // The changed box in target pixels, grown to the cells it touches.
    const auto down = [](int value, int step) { return value / step * step; };
    const auto up = [](int value, int step) { return (value + step - 1) / step * step; };
    const int x0 = down(changed.left * scale_, place_.cell_width);
    const int y0 = down(changed.top * scale_, place_.cell_height);
    const int x1 = std::min(up((changed.right + 1) * scale_, place_.cell_width), place_.width);
    const int y1 = std::min(up((changed.bottom + 1) * scale_, place_.cell_height), place_.height);
    if (x1 > x0 && y1 > y0) append_image(pixels, x0, y0, x1, y1, out);
    return;
  }
  append_image(pixels, 0, 0, place_.width, place_.height, out);
}

void ItermPicture::append_image(const ShownPixels& pixels, int x0, int y0, int x1, int y1, std::string& out) {
  // Shrunk: the mode's own pixels, which the terminal scales down.
  const bool shrunk = scale_ == 0;
  const int scale = shrunk ? 1 : scale_;
  if (shrunk) {
    image_.resize(source_width_, source_height_);
  } else {
    image_.resize(x1 - x0, y1 - y0);
  }
  for (int y = 0; y < image_.height; ++y) {
    // A picture for the largest terminals takes a while: a break ends it.
    if (machine().break_requested.load()) return;
    const std::uint8_t* row = pixels.row((y0 + y) / scale);
    for (int x = 0; x < image_.width; ++x) image_.at(x, y) = shown_colour_rgb(row[(x0 + x) / scale]);
  }
  png_.clear();
  if (!encode_png(image_, png_)) return;
  out += "\x1b[" + std::to_string(place_.row + y0 / place_.cell_height) + ';' +
         std::to_string(place_.column + x0 / place_.cell_width) + 'H';
  out += command_start;
  out += ";size=" + std::to_string(png_.size()) + ";width=" + std::to_string(x1 - x0) +
         "px;height=" + std::to_string(y1 - y0) + "px:";
  append_base64(out, reinterpret_cast<const unsigned char*>(png_.data()), png_.size());
  out += command_end;
}

}  // namespace

std::unique_ptr<TerminalPicture> make_iterm_picture() { return std::make_unique<ItermPicture>(); }

}  // namespace platform
