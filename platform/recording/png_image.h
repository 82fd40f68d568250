#pragma once
// PNG files of RGB pictures: the recorded screens, snaps and golden images.
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"

namespace platform {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row
};

// False (with errno-style reason in `error`) when the file cannot be written.
bool write_png(const std::filesystem::path& file, const RgbImage& image, std::string* error = nullptr);
// False when the file is missing or no PNG.
bool read_png(const std::filesystem::path& file, RgbImage& image, std::string* error = nullptr);

}  // namespace platform
