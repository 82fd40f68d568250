#include "devices/terminal/terminal_detection.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include "devices/terminal/terminal_layout.h"
#include "devices/terminal/tmux_passthrough.h"

namespace platform {
namespace {

constexpr std::string_view kitty_answer = "_Gi=31;";
// DECRQSS: "P1$r" and the setting (valid), "P0$r" (not understood).
constexpr std::string_view setting_report = "P1$r";
constexpr std::string_view setting_refused = "P0$r";
// XTVERSION's answer "P>|NAME VERSION", and the names of those that show
// iTerm2's inline images; the cell size report of such terminals.
constexpr std::string_view version_report = "P>|";
constexpr std::string_view iterm_image_terminals[] = {"iTerm2", "WezTerm"};
constexpr std::string_view cell_size_report = "]1337;ReportCellSize=";
// tmux's name in its version report: "tmux 3.3a", "tmux next-3.4".
constexpr std::string_view tmux_name = "tmux ";
// The direct colour asked for, as terminals write it back.
constexpr std::string_view direct_colour_written[] = {"1:2:3", "1;2;3"};
constexpr std::string_view kitty_ok = "OK";
// In the device attributes, 4 says the terminal draws sixel graphics.
constexpr int sixel_attribute = 4;
// "[4;HEIGHT;WIDTHt": the answer to the pixel size query; "[6;HEIGHT;WIDTHt"
// to the cell size query; "[0n": the status report of a terminal in order.
constexpr int pixel_size_answer = 4;
constexpr int cell_size_answer = 6;
constexpr std::string_view status_in_order = "[0n";

// Answers carry no more numbers than this that matter to us.
constexpr std::size_t most_numbers = 32;

// The numbers of "62;4;6" (between the '[' or '[?' and the final byte):
// their count, or nothing when the text is not numbers and semicolons only.
// A number too large for any answer counts as the largest an int holds.
struct Numbers {
  std::size_t count = 0;
  int values[most_numbers] = {};
};
std::optional<Numbers> numbers_of(std::string_view text) {
  Numbers numbers;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view digits = text.substr(start, end - start);
    if (digits.empty()) return std::nullopt;
    long long value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = std::min<long long>(value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    if (numbers.count < most_numbers) numbers.values[numbers.count++] = static_cast<int>(value);
    if (end == text.size()) return numbers;
    start = end + 1;
  }
}

// The leading number of `text`, kept below 10000; -1 when it has none.
int leading_version_number(std::string_view& text) {
  int value = -1;
  constexpr int largest = 9999;
  while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    value = std::min(std::max(value, 0) * 10 + (text[0] - '0'), largest);
    text.remove_prefix(1);
  }
  return value;
}

// "3.3a", "next-3.4": the major and minor version; 0.0 when there is none.
void take_tmux_version(std::string_view version, TerminalAnswers& answers) {
  const std::size_t digit = version.find_first_of("0123456789");
  if (digit == std::string_view::npos) return;
  version.remove_prefix(digit);
  const int major = leading_version_number(version);
  if (version.empty() || version[0] != '.') return;
  version.remove_prefix(1);
  const int minor = leading_version_number(version);
  if (minor < 0) return;
  answers.tmux_major = major;
  answers.tmux_minor = minor;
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
    if (reply.substr(kitty_answer.size()) == kitty_ok) kitty_graphics = true;
    return;
  }
  if (reply.starts_with(version_report)) {
    const std::string_view version = reply.substr(version_report.size());
    if (version.starts_with(tmux_name)) {
      tmux = true;
      take_tmux_version(version.substr(tmux_name.size()), *this);
      return;
    }
    for (std::string_view name : iterm_image_terminals) {
      if (version.starts_with(name)) iterm_images = true;
    }
    return;
  }
  if (reply.starts_with(cell_size_report)) {
    iterm_images = true;
    return;
  }
  if (reply.starts_with(setting_report) || reply.starts_with(setting_refused)) {
    colour_report = true;
    for (std::string_view written : direct_colour_written) {
      if (reply.starts_with(setting_report) && reply.find(written) != std::string_view::npos) direct_colour = true;
    }
    return;
  }
  if (reply == status_in_order) {
    status_report = true;
    return;
  }
  if (reply.size() < 3 || reply[0] != '[') return;
  const char final_byte = reply.back();
  if (reply[1] == '?' && final_byte == 'c') {
    const std::optional<Numbers> numbers = numbers_of(reply.substr(2, reply.size() - 3));
    if (!numbers) return;
    device_attributes = true;
    // The first number is the terminal's class; the rest are its features.
    for (std::size_t i = 1; i < numbers->count; ++i) {
      if (numbers->values[i] == sixel_attribute) sixel = true;
    }
    return;
  }
  if (final_byte == 't') {
    const std::optional<Numbers> numbers = numbers_of(reply.substr(1, reply.size() - 2));
    if (!numbers || numbers->count != 3) return;
    const int height = numbers->values[1], width = numbers->values[2];
    if (width <= 0 || height <= 0) return;
    if (numbers->values[0] == pixel_size_answer) {
      pixel_width = std::min(width, max_pixel_side);
      pixel_height = std::min(height, max_pixel_side);
    } else if (numbers->values[0] == cell_size_answer) {
      cell_width = std::min(width, max_cell_width);
      cell_height = std::min(height, max_cell_height);
    }
  }
}

bool over_ssh() { return variable_set("SSH_CONNECTION") || variable_set("SSH_TTY") || variable_set("SSH_CLIENT"); }

std::chrono::milliseconds detection_timeout() {
  return over_ssh() ? remote_detection_timeout : local_detection_timeout;
}

bool inside_multiplexer() {
  // TERM is matched by its start, so "screen-256color" counts too.
  return variable_set("TMUX") || variable_set("STY") || starts_with_variable("TERM", "screen") ||
         starts_with_variable("TERM", "tmux");
}

bool inside_tmux() { return variable_set("TMUX") || starts_with_variable("TERM", "tmux"); }

bool tmux_may_pass_pictures(const TerminalAnswers& answers) {
  return answers.tmux &&
         (answers.tmux_major > tmux_passthrough_major ||
          (answers.tmux_major == tmux_passthrough_major && answers.tmux_minor >= tmux_passthrough_minor));
}

std::string queries_through_tmux(bool ask_cell_size) {
  std::string queries = wrapped_for_tmux(kitty_graphics_query);
  if (ask_cell_size) append_wrapped_for_tmux(queries, cell_size_pixels_query);
  append_wrapped_for_tmux(queries, cell_size_query);
  append_wrapped_for_tmux(queries, status_report_query);
  return queries;
}

bool is_linux_console() {
  const char* term = std::getenv("TERM");
  return term && std::string_view(term) == "linux";
}

TerminalGraphics graphics_from_answers(const TerminalAnswers& answers) {
  // Inside tmux only kitty's answer through its passthrough counts, and
  // not from WezTerm, which answers it but draws no placeholders: it tells
  // itself by its cell size report.
  if (answers.tmux) {
    return tmux_may_pass_pictures(answers) && answers.kitty_graphics && !answers.iterm_images
               ? TerminalGraphics::kitty
               : TerminalGraphics::blocks;
  }
  if (answers.kitty_graphics) return TerminalGraphics::kitty;
  if (answers.iterm_images) return TerminalGraphics::iterm;
  if (answers.sixel) return TerminalGraphics::sixel;
  return TerminalGraphics::blocks;
}

bool colour_variable_says_direct() {
  const char* value = std::getenv("COLORTERM");
  return value && (std::string_view(value) == "truecolor" || std::string_view(value) == "24bit");
}

bool shows_direct_colour(const TerminalAnswers& answers) {
  if (colour_variable_says_direct()) return true;
  if (answers.colour_report) return answers.direct_colour;
  const char* program = std::getenv("TERM_PROGRAM");
  return !(program && std::string_view(program) == "Apple_Terminal");
}

}  // namespace platform
