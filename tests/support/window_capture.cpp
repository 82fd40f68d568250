/*
 * Checks that a window shows an expected picture. A window is dumped with xwd, the dump is decoded
 * to RGB, and the frame inside it is compared with the picture enlarged to 4:3 and centred. The
 * waiting function repeats this until the two agree or time runs out, and then leaves the last
 * capture and the expected picture as files for its report. Failures travel as text through
 * optional error pointers and result structs.
 */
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
  // Scale 0 means that nothing was compared, so it must be told apart before zero differences are
  // called the same.
  if (scale == 0) return "the window is narrower than the picture";
  if (differing == 0) return "the same at scale " + std::to_string(scale);
  return std::to_string(differing) + " window pixels differ at scale " + std::to_string(scale) + ", the first " +
         first_difference;
}

// Differences are counted over the whole frame, but only the first one is described. The area to
// compare and the area to leave out are in pixels of the expected picture, not of the window.
FrameComparison compare_frame(const platform::RgbImage& window, const platform::RgbImage& expected,
                              const ComparedPixels& compared) {
  FrameComparison result;
  if (expected.width <= 0 || expected.height <= 0) return result;
  // The widest whole multiple of the picture's width that fits at 4:3.
  const int scale = std::min(window.width / expected.width, window.height * 4 / 3 / expected.width);
  if (scale < 1) return result;
  result.scale = scale;
  const int frame_width = scale * expected.width, frame_height = frame_width * 3 / 4;
  const int left = (window.width - frame_width) / 2, top = (window.height - frame_height) / 2;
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
  for (int wy = 0; wy < frame_height; ++wy) {
    // Nearest neighbour: window pixel t shows source pixel t x source / frame.
    const int y = static_cast<int>(static_cast<long long>(wy) * expected.height / frame_height);
    for (int wx = 0; wx < frame_width; ++wx) {
      const int x = wx / scale;
      // The exception wins where both areas cover a pixel.
      if (!area.contains(x, y) || (compared.except && compared.except->contains(x, y))) continue;
      const platform::Rgb want = expected.at(x, y);
      const platform::Rgb seen = at(left + wx, top + wy);
      if (!same_colour(seen, want)) note("source pixel", x, y, seen, want);
    }
  }
  // The border check ignores both areas: every window pixel outside the frame has to be black. Its
  // differences are given in window coordinates, unlike those of the frame.
  if (!compared.letterbox) return result;
  constexpr platform::Rgb black{0, 0, 0};
  for (int wy = 0; wy < window.height; ++wy) {
    const bool frame_row = wy >= top && wy < top + frame_height;
    for (int wx = 0; wx < window.width; ++wx) {
      if (frame_row && wx >= left && wx < left + frame_width) continue;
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
