/*
 * Reads the terminal's replies and the environment to settle which kind of picture to show. Each
 * reply is told apart by its first and last bytes, and what it says is gathered in
 * TerminalAnswers. The graphics flags are only ever switched on here, so replies may come in any
 * order before the choice is made.
 */
#include "devices/terminal/terminal_detection.h"

#include <charconv>
#include <cstdlib>

namespace platform {
namespace {

constexpr std::string_view kitty_answer = "_Gi=31;";
constexpr std::string_view kitty_ok = "OK";
// In the device attributes, 4 says the terminal draws sixel graphics.
constexpr int sixel_attribute = 4;
// "[4;HEIGHT;WIDTHt": the answer to the pixel size query.
constexpr int pixel_size_answer = 4;

// The numbers of "[?62;4;6c" or "[4;480;640t" (between the '[' or '[?' and the final byte).
template <typename Each>
void for_each_number(std::string_view body, Each each) {
  // For "[?62;4;6c" this leaves "62;4;6", given as 62, 4 and 6 at positions 0, 1 and 2. The body
  // must hold at least the '[' and a final byte.
  std::size_t at = 1;
  if (at < body.size() && (body[at] == '?' || body[at] == '>')) ++at;
  const std::string_view numbers = body.substr(at, body.size() - at - 1);
  std::size_t start = 0;
  for (int position = 0; start <= numbers.size(); ++position) {
    std::size_t end = numbers.find(';', start);
    if (end == std::string_view::npos) end = numbers.size();
    // An empty or unreadable field stays -1, yet still takes up its position.
    int value = -1;
    std::from_chars(numbers.data() + start, numbers.data() + end, value);
    each(position, value);
    start = end + 1;
  }
}

bool starts_with_variable(const char* name, std::string_view prefix) {
  const char* value = std::getenv(name);
  return value && std::string_view(value).starts_with(prefix);
}

bool variable_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

void TerminalAnswers::take(std::string_view reply) {
  if (reply.starts_with(kitty_answer)) {
    // Any other answer to the query, such as an error, leaves kitty graphics off.
    if (reply.substr(kitty_answer.size()).starts_with(kitty_ok)) kitty_graphics = true;
    return;
  }
  if (reply.size() < 2 || reply[0] != '[') return;
  if (reply.starts_with("[?") && reply.back() == 'c') {
    device_attributes = true;
    // The first number is the terminal's class; the rest are its features.
    for_each_number(reply, [&](int position, int value) {
      // A class of 4, as in "[?4c", is therefore not taken for sixel.
      if (position > 0 && value == sixel_attribute) sixel = true;
    });
    return;
  }
  if (reply.back() == 't') {
    int kind = -1, height = 0, width = 0;
    for_each_number(reply, [&](int position, int value) {
      if (position == 0) kind = value;
      if (position == 1) height = value;
      if (position == 2) width = value;
    });
    // "[4;480;640t" gives height 480 and width 640; a reply with a missing or zero size keeps the
    // earlier one.
    if (kind == pixel_size_answer && width > 0 && height > 0) {
      pixel_width = width;
      pixel_height = height;
    }
  }
}

bool inside_multiplexer() {
  // TERM is matched by its start, so "screen-256color" counts too.
  return variable_set("TMUX") || variable_set("STY") || starts_with_variable("TERM", "screen") ||
         starts_with_variable("TERM", "tmux");
}

bool is_linux_console() {
  const char* term = std::getenv("TERM");
  return term && std::string_view(term) == "linux";
}

TerminalGraphics graphics_from_answers(const TerminalAnswers& answers) {
  // Kitty wins when a terminal offers both.
  if (answers.kitty_graphics) return TerminalGraphics::kitty;
  if (answers.sixel) return TerminalGraphics::sixel;
  return TerminalGraphics::blocks;
}

}  // namespace platform
