#include "support/window_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/spawned_program.h"
#include "support/x_commands.h"

namespace klopf_test {
namespace {

bool same_colour(platform::Rgb a, platform::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::string colour_text(platform::Rgb c) {
  std::ostringstream text;
  text << "(" << int{c.r} << "," << int{c.g} << "," << int{c.b} << ")";
  return text.str();
}

}  // namespace

bool window_capture_installed() { return !on_path("xwd").empty(); }

// `image` is touched only after all checks have passed, so a failed read leaves it as it was.
// `error` may be null.
bool read_xwd(const std::filesystem::path& file, platform::RgbImage& image, std::string* error) {
  const std::string data = read_file(file);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // The header is a row of big-endian 32-bit fields.
  auto field = [&](std::size_t index) {
    const unsigned char* p = bytes + index * 4;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  auto fail = [&](const std::string& why) {
    if (error) *error = file.string() + ": " + why;
    return false;
  };
  constexpr std::size_t header_fields = 25;
  // The fields used below reach up to index 19; nothing is read from the data before this check.
  if (data.size() < header_fields * 4) return fail("too short for a window dump");
  const std::uint32_t header_size = field(0), width = field(4), height = field(5), byte_order = field(7),
                      bits_per_pixel = field(11), bytes_per_line = field(12), red_mask = field(14),
                      green_mask = field(15), blue_mask = field(16), colour_count = field(19);
  constexpr std::size_t colour_entry_size = 12;
  // The pixels follow the header and the colour table: a header of 104 bytes and 256 colours put
  // them at 104 + 256 x 12 = 3176. The header's own size field is used because it may be longer
  // than the fixed fields.
  const std::size_t pixels_at = header_size + std::size_t{colour_count} * colour_entry_size;
  if (bits_per_pixel != 32) return fail("not 32 bits a pixel but " + std::to_string(bits_per_pixel));
  if (width == 0 || height == 0 || bytes_per_line < width * 4 ||
      data.size() < pixels_at + std::size_t{bytes_per_line} * height) {
    return fail("the pixels are cut short");
  }
  // Shifts the mask down to its lowest set bit and the pixel by as much: for pixel 0x336699 and
  // mask 0xff0000 the shift is 16 and the result 0x33. The test for zero keeps an empty mask from
  // looping forever; such a channel reads as 0.
  auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return static_cast<std::uint8_t>((pixel >> shift) & mask);
  };
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are bytes_per_line apart, which may be more than width x 4 when they are padded.
    const unsigned char* row = bytes + pixels_at + std::size_t{y} * bytes_per_line;
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * 4;
      // Byte order 0: the least significant byte first.
      const std::uint32_t pixel =
          byte_order == 0 ? (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                          : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
      image.pixels[std::size_t{y} * width + x] = {channel(pixel, red_mask), channel(pixel, green_mask),
                                                  channel(pixel, blue_mask)};
    }
  }
  return true;
}

std::optional<platform::RgbImage> capture_window(XCommands& x, const std::string& window, std::string* error) {
  const std::filesystem::path dump = x.scratch_file("window.xwd");
  if (!x.run({"xwd", "-silent", "-id", window, "-out", dump.string()})) {
    if (error) *error = x.last_error();
    return std::nullopt;
  }
  platform::RgbImage image;
  const bool read = read_xwd(dump, image, error);
  // Some megabytes each time; the picture is all that is kept.
  std::filesystem::remove(dump);
  if (!read) return std::nullopt;
  return image;
}

std::string FrameComparison::describe() const {
  if (frame_width == 0) return "no frame";
  const std::string frame = "in the frame of " + std::to_string(frame_width) + "x" + std::to_string(frame_height);
  if (differing == 0) return "the same " + frame;
  return std::to_string(differing) + " window pixels differ " + frame + ", the first " + first_difference;
}

platform::Rgb scaled_colour(const platform::RgbImage& source, const platform::WindowLayout& layout, int fx, int fy) {
  const auto column = static_cast<std::size_t>(fx), row = static_cast<std::size_t>(fy);
  const int x = layout.columns.source[column], y = layout.rows.source[row];
  const int across = layout.columns.blend[column], down = layout.rows.blend[row];
  // Across first, then down, each channel rounded down, as the window does.
  auto mix = [](std::uint8_t a, std::uint8_t b, int share) {
    return static_cast<std::uint8_t>((a * (platform::AxisScale::blend_whole - share) + b * share) >> 8);
  };
  auto across_at = [&](int sy) {
    const platform::Rgb a = source.at(x, sy);
    if (across == 0) return a;
    const platform::Rgb b = source.at(x + 1, sy);
    return platform::Rgb{mix(a.r, b.r, across), mix(a.g, b.g, across), mix(a.b, b.b, across)};
  };
  const platform::Rgb top = across_at(y);
  if (down == 0) return top;
  const platform::Rgb bottom = across_at(y + 1);
  return {mix(top.r, bottom.r, down), mix(top.g, bottom.g, down), mix(top.b, bottom.b, down)};
}

FrameComparison compare_frame(const platform::RgbImage& window, const platform::RgbImage& expected,
                              const ComparedPixels& compared) {
  FrameComparison result;
  if (expected.width <= 0 || expected.height <= 0 || window.width <= 0 || window.height <= 0) return result;
  const platform::WindowLayout layout =
      platform::make_window_layout(window.width, window.height, expected.width, expected.height, compared.scaling);
  result.frame_width = layout.frame_width;
  result.frame_height = layout.frame_height;
  const int left = layout.frame_x, top = layout.frame_y;
  const SourceRect area = compared.only.value_or(SourceRect{0, 0, expected.width, expected.height});
  auto at = [&](int x, int y) { return window.at(x, y); };
  auto note = [&](const char* what, int x, int y, platform::Rgb seen, platform::Rgb want) {
    if (result.differing++ == 0) {
      std::ostringstream where;
      where << "at " << what << " (" << x << "," << y << "): " << colour_text(seen) << " instead of "
            << colour_text(want);
      result.first_difference = where.str();
    }
  };
  // Whether all the source pixels a frame pixel shows are compared.
  auto looked_at = [&](int x, int y) {
    return area.contains(x, y) && !(compared.except && compared.except->contains(x, y));
  };
  for (int wy = 0; wy < layout.frame_height; ++wy) {
    const auto row = static_cast<std::size_t>(wy);
    const int y = layout.rows.source[row], y_last = layout.rows.blend[row] > 0 ? y + 1 : y;
    for (int wx = 0; wx < layout.frame_width; ++wx) {
      const auto column = static_cast<std::size_t>(wx);
      const int x = layout.columns.source[column], x_last = layout.columns.blend[column] > 0 ? x + 1 : x;
      if (!looked_at(x, y) || !looked_at(x_last, y_last) || !looked_at(x, y_last) || !looked_at(x_last, y)) continue;
      const platform::Rgb want = scaled_colour(expected, layout, wx, wy);
      const platform::Rgb seen = at(left + wx, top + wy);
      if (!same_colour(seen, want)) note("source pixel", x, y, seen, want);
    }
  }
  if (!compared.letterbox) return result;
  constexpr platform::Rgb black{0, 0, 0};
  for (int wy = 0; wy < window.height; ++wy) {
    const bool frame_row = wy >= top && wy < top + layout.frame_height;
    for (int wx = 0; wx < window.width; ++wx) {
      if (frame_row && wx >= left && wx < left + layout.frame_width) continue;
      if (!same_colour(at(wx, wy), black)) note("letterbox pixel", wx, wy, at(wx, wy), black);
    }
  }
  return result;
}

// Polls, since the program draws in its own time. A failed capture is retried as long as the
// window exists; once the window has gone, waiting on is pointless and the loop ends early.
WindowWait wait_until_window_shows(XCommands& x, const std::string& window, const platform::RgbImage& expected,
                                   int seconds, const ComparedPixels& compared) {
  WindowWait wait;
  std::optional<platform::RgbImage> last;
  std::string last_problem = "no capture was taken";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string error;
    if (std::optional<platform::RgbImage> captured = capture_window(x, window, &error)) {
      const FrameComparison comparison = compare_frame(*captured, expected, compared);
      if (comparison.same()) {
        wait.shown = true;
        return wait;
      }
      // Kept over later failed captures, so the report may pair the newest problem with an older
      // picture.
      last = std::move(captured);
      last_problem = comparison.describe();
    } else if (!x.window_exists(window)) {
      last_problem = "the window has gone";
      break;
    } else {
      last_problem = error;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reached only when the window never matched; the pictures are written once here rather than at
  // each attempt.
  const std::filesystem::path seen = x.scratch_file("last-capture.png"), wanted = x.scratch_file("expected.png");
  if (last) platform::write_png(seen, *last);
  platform::write_png(wanted, expected);
  wait.report = last_problem + " (the last capture: " + (last ? seen.string() : std::string("none")) +
                ", expected: " + wanted.string() + ")";
  return wait;
}

}  // namespace klopf_test
