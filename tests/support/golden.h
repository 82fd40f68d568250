#pragma once
// Pixel-exact comparison with the pictures in tests/golden. With
// KLOPF_UPDATE_GOLDEN=1 in the environment the pictures are written instead.
#include <filesystem>
#include <string>

#include "recording/png_image.h"

namespace klopf_test {

// `name` without ".png".
void expect_matches_golden(const platform::RgbImage& image, const std::string& name);
void expect_png_matches_golden(const std::filesystem::path& png, const std::string& name);

}  // namespace klopf_test
