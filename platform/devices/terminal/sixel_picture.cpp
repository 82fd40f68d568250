// The graphics screen as sixel images: the mode's pixels scaled by nearest
// neighbour onto the terminal's own pixels (whole multiples where they fit),
// in the 16 colours, given in percent. A frame that changes part of the
// screen sends an image of only that part, from the cell it starts in. On a
// terminal that does not tell its cell size the picture is laid out for
// cells of 8x16 and that part is sent as an image from the picture's own
// corner, empty above and left of it: positions without a sixel keep what
// they show, so it lands on the right pixels whatever the cells are.
#include <array>
#include <string_view>
#include <vector>

#include "devices/terminal/terminal_picture.h"
#include "machine/machine.h"

namespace platform {
namespace {

constexpr int band_height = 6;  // a sixel is six pixels high
constexpr char sixel_offset = 63;
// Runs this long or longer are sent as "!count" and the sixel.
constexpr int shortest_run = 4;
// The picture must not reach the last row: the terminal would scroll.
constexpr int spare_rows = 1;
// Esc P, then: pixel aspect from the raster attributes, positions without
// a sixel keep what they show; then the raster attributes "1;1;width;height".
constexpr std::string_view image_start = "\x1bP0;1;0q\"1;1;";
constexpr std::string_view image_end = "\x1b\\";

// Positions are small and never negative: a plain index.
constexpr std::size_t index_of(int position) { return static_cast<std::size_t>(position); }

int percent(std::uint8_t value) { return (value * 100 + 127) / 255; }

void append_run(std::string& out, char sixel, int count) {
  if (count >= shortest_run) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// The first target pixel showing each source pixel, as the window scales:
// target pixel t shows source pixel t * source / target.
std::vector<int> first_target(int source, int target) {
  std::vector<int> start;
  for (int s = 0; s <= source; ++s) {
    start.push_back(static_cast<int>((static_cast<long long>(s) * target + source - 1) / source));
  }
  return start;
}

class SixelPicture final : public TerminalPicture {
 public:
  void frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) override;

 private:
  // One image of target pixels [x0, x1) x [y0, y1) of the placed picture;
  // `from_corner`: placed at the picture's top left, empty up to the part.
  void append_image(const ShownPixels& pixels, int x0, int y0, int x1, int y1, bool from_corner, std::string& out);

  PixelPlacement place_;
  int source_width_ = 0, source_height_ = 0;
  std::vector<int> column_start_, row_start_;
  // For each target column and row, the source pixel it shows.
  std::vector<int> source_x_, source_y_;
};

void SixelPicture::frame(const ShownPixels& pixels, const PictureBox& changed, std::string& out) {
  if (changed.empty() && !must_send_all_) return;
  if (must_send_all_ || pixels.width() != source_width_ || pixels.height() != source_height_) {
    source_width_ = pixels.width();
    source_height_ = pixels.height();
    place_ = place_pixels(size_, source_width_, spare_rows);
    column_start_ = first_target(source_width_, place_.width);
    row_start_ = first_target(source_height_, place_.height);
    source_x_.resize(static_cast<std::size_t>(place_.width));
    source_y_.resize(static_cast<std::size_t>(place_.height));
    for (int t = 0; t < place_.width; ++t) source_x_[static_cast<std::size_t>(t)] = t * source_width_ / place_.width;
    for (int t = 0; t < place_.height; ++t) {
      source_y_[static_cast<std::size_t>(t)] = t * source_height_ / place_.height;
    }
    must_send_all_ = false;
    append_image(pixels, 0, 0, place_.width, place_.height, false, out);
    return;
  }
  const int x1 = column_start_[index_of(changed.right + 1)];
  const int y1 = row_start_[index_of(changed.bottom + 1)];
  if (!place_.exact) {
    // The changed box in target pixels, from the band its top is in.
    const int x0 = column_start_[index_of(changed.left)];
    const int y0 = row_start_[index_of(changed.top)] / band_height * band_height;
    if (x1 > x0 && y1 > y0) append_image(pixels, x0, y0, x1, y1, true, out);
    return;
  }
  // The changed box in target pixels, from the cell its top left is in.
  const int x0 = column_start_[index_of(changed.left)] / place_.cell_width * place_.cell_width;
  const int y0 = row_start_[index_of(changed.top)] / place_.cell_height * place_.cell_height;
  if (x1 <= x0 || y1 <= y0) return;  // a picture smaller than the screen skips this part
  append_image(pixels, x0, y0, x1, y1, false, out);
}

void SixelPicture::append_image(const ShownPixels& pixels, int x0, int y0, int x1, int y1, bool from_corner,
                                std::string& out) {
  const int width = x1 - x0;
  if (from_corner) {
    out += "\x1b[" + std::to_string(place_.row) + ';' + std::to_string(place_.column) + 'H';
    out += image_start;
    out += std::to_string(x1) + ';' + std::to_string(y1);
  } else {
    out += "\x1b[" + std::to_string(place_.row + y0 / place_.cell_height) + ';' +
           std::to_string(place_.column + x0 / place_.cell_width) + 'H';
    out += image_start;
    out += std::to_string(width) + ';' + std::to_string(y1 - y0);
  }

  // The colours the image uses, each defined once in a colour register of
  // its own, numbered from 0 (a terminal may have no more than 16).
  std::array<int, shown_colour_count> register_of{};
  register_of.fill(-1);
  int registers = 0;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = pixels.row(source_y_[static_cast<std::size_t>(y)]);
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t colour = row[source_x_[static_cast<std::size_t>(x)]];
      if (register_of[colour] >= 0) continue;
      register_of[colour] = registers++;
      const Rgb& rgb = shown_colour_rgb(colour);
      out += '#' + std::to_string(register_of[colour]) + ";2;" + std::to_string(percent(rgb.r)) + ';' +
             std::to_string(percent(rgb.g)) + ';' + std::to_string(percent(rgb.b));
    }
  }

  // Band by band: for each colour in the band, its sixels across, then a
  // return to the band's start ('$') for the next colour; '-' to the next band.
  if (from_corner) out.append(index_of(y0 / band_height), '-');
  const int left_blanks = from_corner ? x0 : 0;
  std::vector<std::uint8_t> band(index_of(width * band_height));
  for (int top = y0; top < y1; top += band_height) {
    // A picture as large as the largest terminals takes a while: a break
    // ends it here, the image closed.
    if (machine().break_requested.load()) break;
    const int rows = std::min(band_height, y1 - top);
    std::array<bool, shown_colour_count> in_band{};
    for (int k = 0; k < rows; ++k) {
      const std::uint8_t* row = pixels.row(source_y_[index_of(top + k)]);
      for (int x = 0; x < width; ++x) {
        const std::uint8_t colour = row[source_x_[index_of(x0 + x)]];
        band[index_of(k * width + x)] = colour;
        in_band[colour] = true;
      }
    }
    bool first_colour = true;
    for (int c = 0; c < shown_colour_count; ++c) {
      if (!in_band[static_cast<std::size_t>(c)]) continue;
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#' + std::to_string(register_of[static_cast<std::size_t>(c)]);
      // Blanks at the end of a line are left out.
      int blanks = left_blanks;
      const auto send_run = [&](char sixel, int count) {
        if (sixel == sixel_offset) {
          blanks += count;
          return;
        }
        if (blanks > 0) append_run(out, sixel_offset, blanks);
        blanks = 0;
        append_run(out, sixel, count);
      };
      char run_sixel = 0;
      int run = 0;
      for (int x = 0; x < width; ++x) {
        int bits = 0;
        for (int k = 0; k < rows; ++k) {
          if (band[index_of(k * width + x)] == c) bits |= 1 << k;
        }
        const char sixel = static_cast<char>(sixel_offset + bits);
        if (run > 0 && sixel == run_sixel) {
          ++run;
          continue;
        }
        if (run > 0) send_run(run_sixel, run);
        run_sixel = sixel;
        run = 1;
      }
      send_run(run_sixel, run);
    }
    if (top + band_height < y1) out += '-';
  }
  out += image_end;
}

}  // namespace

std::unique_ptr<TerminalPicture> make_sixel_picture() { return std::make_unique<SixelPicture>(); }

}  // namespace platform
