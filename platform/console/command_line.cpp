/*
 * Joins the process's arguments into one static line of single-byte text, built anew by each
 * set_command_line and read by the two functions after it.
 */
#include "console/command_line.h"

#include <cstdint>
#include <string_view>

#include "machine/cp437.h"

namespace platform {
namespace {

ShortString the_command_line;

// Arguments arrive as UTF-8; characters without a code page 437 code become
// "?", bytes that are no UTF-8 are taken as they are.
void append_argument(ShortString& line, std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t start = pos;
    char32_t code_point = 0;
    if (!next_utf8(utf8, pos, code_point)) {
      line.push_back(utf8[start]);
      // Steps over just the one bad byte, wherever decoding left `pos`, so the loop always moves
      // on.
      pos = start + 1;
      continue;
    }
    int code = unicode_to_cp437(code_point);
    line.push_back(code < 0 ? '?' : static_cast<char>(code));
  }
}

}  // namespace

void set_command_line(int argc, char** argv) {
  the_command_line.clear();
  // Starts at 1 to leave out the program's name.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) the_command_line.push_back(' ');
    append_argument(the_command_line, argv[i]);
  }
}

const ShortString& command_line() { return the_command_line; }

ShortString first_word_of_command_line() {
  std::string_view line = the_command_line.view();
  // Where char is signed, codes above 127 would be negative and pass for blanks without the cast.
  auto blank = [](char c) { return static_cast<std::uint8_t>(c) <= 32; };
  std::size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !blank(line[end])) ++end;
  return ShortString(line.substr(start, end - start));
}

}  // namespace platform
