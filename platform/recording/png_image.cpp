#include "recording/png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "recording/record_file.h"

namespace platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// libpng reports errors through longjmp; its message is kept for the caller.
void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  // libpng requires that an error handler does not return, so control has to leave by the jump.
  png_longjmp(png, 1);
}
// Stands in for libpng's default handler, which would print warnings on standard error.
void on_png_warning(png_structp, png_const_charp) {}

// libpng's output: the bytes go to the string given as its io pointer.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Pictures here are screens; anything far larger is no picture of ours.
constexpr png_uint_32 max_png_side = 16384;

}  // namespace

bool encode_png(const RgbImage& image, std::string& bytes, std::string* error) {
  bytes.clear();
  // The row loop below reads width x height pixels, so a shorter vector would be read past its
  // end.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != image.pixel_count()) {
    set_error(error, "the picture has no pixels or the wrong number of them");
    return false;
  }
  std::string png_message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_message, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    set_error(error, "out of memory");
    return false;
  }
  // Has to be set before the calls below, since an error in one of them comes back here with a
  // nonzero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    set_error(error, png_message);
    return false;
  }
  png_set_write_fn(png, &bytes, append_bytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  static_assert(sizeof(Rgb) == 3, "rows are written straight from the pixels");
  for (int y = 0; y < image.height; ++y) {
    auto row = reinterpret_cast<png_const_bytep>(&image.at(0, y));
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_png(const std::filesystem::path& file, const RgbImage& image, std::string* error) {
  std::string bytes;
  std::string why;
  if (!encode_png(image, bytes, &why)) {
    set_error(error, file.string() + ": " + why);
    return false;
  }
  // Whole or not at all: a picture cut by a full disk is no picture.
  std::string failure;
  if (!write_record_file(file, bytes, &failure)) {
    set_error(error, failure);
    return false;
  }
  return true;
}

bool read_png(const std::filesystem::path& file, RgbImage& image, std::string* error) {
  File in(std::fopen(file.c_str(), "rb"));
  if (!in) {
    set_error(error, file.string() + ": " + std::strerror(errno));
    return false;
  }
  png_byte header[8];
  if (std::fread(header, 1, sizeof header, in.get()) != sizeof header || png_sig_cmp(header, 0, sizeof header) != 0) {
    set_error(error, file.string() + ": not a PNG file");
    return false;
  }
  std::string png_message;
  // Declared before the jump point, so an error jump leaves them whole.
  RgbImage read;
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_message, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    set_error(error, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    set_error(error, file.string() + ": " + png_message);
    return false;
  }
  png_init_io(png, in.get());
  // The signature has already been read from the file; without this libpng would look for it in
  // the bytes that follow.
  png_set_sig_bytes(png, sizeof header);
  // A picture with a longer side fails in png_read_info, before memory for its pixels is set
  // aside.
  png_set_user_limits(png, max_png_side, max_png_side);
  png_read_info(png, info);
  // Whatever the file holds becomes 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  // Expanding can turn transparency data into an alpha channel, which would make four bytes per
  // pixel.
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Brings info up to date with the conversions chosen above; the row size checked below depends
  // on it.
  png_read_update_info(png, info);
  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  // The rows are decoded straight into Rgb pixels, so the sizes must agree: a width of 640 needs
  // exactly 1920 bytes per row.
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    set_error(error, file.string() + ": unexpected pixel layout");
    return false;
  }
  read.resize(width, height);
  rows.resize(static_cast<std::size_t>(height));
  // These pointers lead into the pixels of read, which must not be resized again until the rows
  // are decoded.
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(&read.at(0, y));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image = std::move(read);
  return true;
}

}  // namespace platform
