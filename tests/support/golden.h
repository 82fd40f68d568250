#pragma once
// Pixel-exact comparison with the pictures in tests/golden. On a mismatch
// the actual picture and a picture of the difference are written under the
// build tree (golden-failures/) and their paths printed. With
// KLOPF_UPDATE_GOLDEN=1 in the environment the golden pictures are written
// instead.
#include <filesystem>
#include <string>

#include "recording/png_image.h"

namespace klopf_test {

// `name` without ".png".
void expect_matches_golden(const platform::RgbImage& image, const std::string& name);
void expect_png_matches_golden(const std::filesystem::path& png, const std::string& name);

}  // namespace klopf_test
