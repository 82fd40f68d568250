#include "machine/printable_text.h"

#include <cstdint>

#include "machine/cp437.h"

namespace platform {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_hex(std::string& out, std::string_view prefix, std::uint8_t value) {
  out += prefix;
  out += hex_digits[value >> 4];
  out += hex_digits[value & 15];
}

bool is_control(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0); }

// Appends `text` shown safely; returns true when all of it was shown.
bool append_printable(std::string& out, std::string_view text, std::size_t max_characters, bool in_quotes) {
  std::size_t pos = 0;
  for (std::size_t shown = 0; pos < text.size() && shown < max_characters; ++shown) {
    const std::size_t start = pos;
    char32_t code_point = 0;
    const bool utf8 = next_utf8(text, pos, code_point);
    if (!utf8) {
      pos = start + 1;
      append_hex(out, "\\x", static_cast<std::uint8_t>(text[start]));
    } else if (is_control(code_point)) {
      append_hex(out, code_point < 0x80 ? "\\x" : "\\u00", static_cast<std::uint8_t>(code_point));
    } else if (code_point == '\\' || (in_quotes && code_point == '"')) {
      out += '\\';
      out += static_cast<char>(code_point);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return pos >= text.size();
}

}  // namespace

std::string printable_text(std::string_view text, std::size_t max_characters) {
  std::string out;
  if (!append_printable(out, text, max_characters, false)) out += "...";
  return out;
}

std::string quoted_printable_text(std::string_view text, std::size_t max_characters) {
  std::string out = "\"";
  if (!append_printable(out, text, max_characters, true)) out += "...";
  out += '"';
  return out;
}

}  // namespace platform
