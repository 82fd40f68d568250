#pragma once
// PNG files of RGB pictures: the recorded screens, snaps and golden images.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/framebuffer.h"

namespace platform {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row

  std::size_t pixel_count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
  // Makes room for width x height pixels (their colours are left to the caller).
  void resize(int new_width, int new_height) {
    width = new_width;
    height = new_height;
    pixels.resize(pixel_count());
  }
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  }
  Rgb& at(int x, int y) { return pixels[index(x, y)]; }
  const Rgb& at(int x, int y) const { return pixels[index(x, y)]; }
};

// The PNG file's bytes in `bytes`; false (with the reason) for a picture
// without pixels.
bool encode_png(const RgbImage& image, std::string& bytes, std::string* error = nullptr);
// Written whole under a temporary name and then renamed (recording/
// record_file.h); false (with "PATH: reason" in `error`) when the file
// cannot be written whole, and nothing is then under its name.
bool write_png(const std::filesystem::path& file, const RgbImage& image, std::string* error = nullptr);
// False when the file is missing or no PNG.
bool read_png(const std::filesystem::path& file, RgbImage& image, std::string* error = nullptr);

}  // namespace platform
