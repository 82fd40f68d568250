#include "devices/terminal/base64_text.h"

#include <string_view>

namespace platform {
namespace {

constexpr std::string_view base64_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void append_base64(std::string& out, const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned group = unsigned{data[i]} << 16 | unsigned{data[i + 1]} << 8 | unsigned{data[i + 2]};
    for (int shift = 18; shift >= 0; shift -= 6) out += base64_digits[group >> shift & 63];
  }
  if (i == size) return;
  const unsigned second = i + 1 < size ? data[i + 1] : 0;
  const unsigned group = unsigned{data[i]} << 16 | second << 8;
  out += base64_digits[group >> 18 & 63];
  out += base64_digits[group >> 12 & 63];
  out += i + 1 < size ? base64_digits[group >> 6 & 63] : '=';
  out += '=';
}

}  // namespace platform
