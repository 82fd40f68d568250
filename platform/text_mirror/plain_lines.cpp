#include "text_mirror/plain_lines.h"

#include "machine/cp437.h"

namespace platform {

void append_plain_lines(const SettledTexts& texts, std::string& last_line, std::string& out) {
  for (const std::size_t index : texts.appeared) {
    const std::string& text = texts.shown[index].text;
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::size_t last = text.find_last_not_of(' ');
    std::string line;
    for (std::size_t i = first; i <= last; ++i) {
      const auto code = static_cast<std::uint8_t>(text[i]);
      append_utf8(line, code == 0 ? U' ' : cp437_to_unicode[code]);
    }
    if (line == last_line) continue;
    out += line;
    out += '\n';
    last_line = std::move(line);
  }
}

}  // namespace platform
