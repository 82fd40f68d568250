/*
 * Checks a picture pixel by pixel against a stored PNG, or, when the environment asks for it,
 * overwrites that PNG with the picture instead. A mismatch leaves the actual picture and a
 * marked-up difference in the build tree and fails the running test with both paths. A picture
 * that is itself a PNG file is loaded first and then takes the same path.
 */
#include "support/golden.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

namespace klopf_test {
namespace {

bool updating() {
  const char* update = std::getenv("KLOPF_UPDATE_GOLDEN");
  // Only the exact value "1" switches to writing; an unset variable gives null, which must be
  // ruled out before the string_view is built.
  return update && std::string_view(update) == "1";
}

// Where the pictures of a failed comparison go: the build tree, never the
// golden directory.
std::filesystem::path failure_directory() {
  std::filesystem::path dir = std::filesystem::path(KLOPF_BUILD_DIR) / "golden-failures";
  std::filesystem::create_directories(dir);
  return dir;
}

bool same(const platform::Rgb& a, const platform::Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

struct Difference {
  long pixels = 0;  // differing, or lying outside one of the pictures
  // Both stay -1 until a pixel differs.
  int first_x = -1, first_y = -1;
  platform::RgbImage picture;

  std::string describe(const platform::RgbImage& expected, const platform::RgbImage& actual) const {
    std::ostringstream text;
    if (expected.width != actual.width || expected.height != actual.height) {
      text << "the picture is " << actual.width << "x" << actual.height << ", the golden one " << expected.width << "x"
           << expected.height << "; ";
    }
    text << pixels << " pixels differ, the first at (" << first_x << "," << first_y << ")";
    return text.str();
  }
};

// Both pictures laid over each other, over the larger of their sizes.
Difference compare(const platform::RgbImage& expected, const platform::RgbImage& actual) {
  constexpr platform::Rgb differing{255, 0, 0}, outside{255, 0, 255};
  Difference difference;
  // The larger of each dimension, so a size mismatch shows up as pixels too: 640x480 against
  // 640x240 gives a 640x480 picture whose lower 240 rows all count as differing.
  difference.picture.resize(std::max(expected.width, actual.width), std::max(expected.height, actual.height));
  const auto inside = [](const platform::RgbImage& image, int x, int y) { return x < image.width && y < image.height; };
  for (int y = 0; y < difference.picture.height; ++y) {
    for (int x = 0; x < difference.picture.width; ++x) {
      platform::Rgb& shown = difference.picture.at(x, y);
      const bool in_both = inside(expected, x, y) && inside(actual, x, y);
      // in_both has to come first: it keeps at() from being asked for a pixel beyond the smaller
      // picture.
      if (in_both && same(expected.at(x, y), actual.at(x, y))) {
        const platform::Rgb& c = expected.at(x, y);
        // Matching pixels keep a quarter of their brightness (200 becomes 50), so the marked ones
        // stand out.
        shown = {static_cast<std::uint8_t>(c.r / 4), static_cast<std::uint8_t>(c.g / 4),
                 static_cast<std::uint8_t>(c.b / 4)};
        continue;
      }
      shown = in_both ? differing : outside;
      // The scan runs row by row, so the first difference is the leftmost one in the topmost
      // differing row.
      if (difference.pixels++ == 0) difference.first_x = x, difference.first_y = y;
    }
  }
  return difference;
}

}  // namespace

void expect_matches_golden(const platform::RgbImage& image, const std::string& name) {
  std::filesystem::path golden = std::filesystem::path(KLOPF_GOLDEN_DIR) / (name + ".png");
  std::string error;
  if (updating()) {
    // Update mode ends here without comparing anything; a failed write still fails the test.
    ASSERT_TRUE(platform::write_png(golden, image, &error)) << error;
    return;
  }
  platform::RgbImage expected;
  ASSERT_TRUE(platform::read_png(golden, expected, &error))
      << golden << ": " << error << " (write it with KLOPF_UPDATE_GOLDEN=1)";
  const Difference difference = compare(expected, image);
  if (difference.pixels == 0) return;
  const std::filesystem::path actual = failure_directory() / (name + ".actual.png");
  const std::filesystem::path diff = failure_directory() / (name + ".diff.png");
  platform::write_png(actual, image);
  platform::write_png(diff, difference.picture);
  // Not fatal, so a test that checks several pictures in a loop goes on to the next.
  ADD_FAILURE() << name << ": " << difference.describe(expected, image) << "\n  expected: " << golden.string()
                << "\n  actual:   " << actual.string() << "\n  diff:     " << diff.string()
                << " (differing pixels red, the rest dimmed; outside one of the pictures magenta)";
}

void expect_png_matches_golden(const std::filesystem::path& png, const std::string& name) {
  platform::RgbImage image;
  std::string error;
  ASSERT_TRUE(platform::read_png(png, image, &error)) << png << ": " << error;
  expect_matches_golden(image, name);
}

}  // namespace klopf_test
