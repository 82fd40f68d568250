#include "text_mirror/plain_lines.h"

#include "machine/cp437.h"

namespace platform {

std::string plain_text(std::string_view cp437) {
  const std::size_t first = cp437.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = cp437.find_last_not_of(' ');
  std::string text;
  for (std::size_t i = first; i <= last; ++i) {
    const auto code = static_cast<std::uint8_t>(cp437[i]);
    append_utf8(text, code == 0 ? U' ' : cp437_to_unicode[code]);
  }
  return text;
}

void append_plain_lines(const SettledTexts& texts, std::string& last_line, std::string& out) {
  for (const std::size_t index : texts.appeared) {
    if (is_scroll_step(texts.shown[index], texts.before)) continue;
    std::string line = plain_text(texts.shown[index].text);
    if (line.empty() || line == last_line) continue;
    out += line;
    out += '\n';
    last_line = std::move(line);
  }
}

}  // namespace platform
