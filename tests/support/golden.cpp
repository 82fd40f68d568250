#include "support/golden.h"

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace klopf_test {
namespace {

bool updating() {
  const char* update = std::getenv("KLOPF_UPDATE_GOLDEN");
  return update && std::string_view(update) == "1";
}

}  // namespace

void expect_matches_golden(const platform::RgbImage& image, const std::string& name) {
  std::filesystem::path golden = std::filesystem::path(KLOPF_GOLDEN_DIR) / (name + ".png");
  std::string error;
  if (updating()) {
    ASSERT_TRUE(platform::write_png(golden, image, &error)) << error;
    return;
  }
  platform::RgbImage expected;
  ASSERT_TRUE(platform::read_png(golden, expected, &error))
      << golden << ": " << error << " (write it with KLOPF_UPDATE_GOLDEN=1)";
  ASSERT_EQ(expected.width, image.width) << name;
  ASSERT_EQ(expected.height, image.height) << name;
  int differing = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const platform::Rgb& a = expected.at(x, y);
      const platform::Rgb& b = image.at(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) {
        if (differing++ == 0) first_x = x, first_y = y;
      }
    }
  }
  EXPECT_EQ(differing, 0) << name << ": " << differing << " pixels differ, the first at (" << first_x << "," << first_y
                          << ")";
}

void expect_png_matches_golden(const std::filesystem::path& png, const std::string& name) {
  platform::RgbImage image;
  std::string error;
  ASSERT_TRUE(platform::read_png(png, image, &error)) << png << ": " << error;
  expect_matches_golden(image, name);
}

}  // namespace klopf_test
