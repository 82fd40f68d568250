// Fuzz target: typed lines. A random key stream is fed to read_line and
// read_integer (the first input byte says which, in turn), twice:
// - through a plain model of what the user sees: no echo is taken back that
//   was not made, a line never grows past 126 characters and is exactly what
//   was echoed, read_line gives the rest of a line that read_integer began,
//   and read_integer gives the number the token on the line spells;
// - through the console's own echo on the text screen or over a picture in
//   graphics (the second and third bytes choose the mode and where the
//   cursor starts): the cursor stays on the screen, and over graphics the
//   picture is back as it was once each line is entered.
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_input.h"
#include "fuzz/fuzz_targets.h"
#include "machine/key_queue.h"
#include "machine/machine.h"

namespace klopf_fuzz {
namespace {

constexpr std::uint8_t enter = 13;

// Keys from the input; past its end, "0" and Enter, so that every read ends.
class FuzzLineIo final : public platform::LineIo {
 public:
  explicit FuzzLineIo(Input keys) : keys_(keys) {}

  bool exhausted() const { return next_ >= keys_.size(); }
  const std::string& problem() const { return problem_; }
  const std::string& last_line() const { return last_line_; }
  int lines_typed() const { return lines_typed_; }

  std::uint8_t next_key() override {
    if (next_ < keys_.size()) return keys_[next_++];
    return (past_end_++ & 1) ? enter : '0';
  }
  void begin_line() override {
    if (in_line_) note("a line begun inside a line");
    in_line_ = true;
    shown_.clear();
  }
  void echo(std::uint8_t character) override {
    if (!in_line_) note("echo outside a line");
    if (character < 32) note("a control key echoed as a character");
    shown_.push_back(static_cast<char>(character));
    if (shown_.size() > platform::max_typed_line) note("more than 126 characters echoed");
  }
  void erase() override {
    if (shown_.empty())
      note("an echo taken back that was never made");
    else
      shown_.pop_back();
  }
  void end_line() override {
    if (!in_line_) note("a line ended that was not begun");
    in_line_ = false;
    last_line_ = shown_;
    ++lines_typed_;
  }

 private:
  void note(const char* what) {
    if (problem_.empty()) problem_ = what;
  }

  Input keys_;
  std::size_t next_ = 0;
  unsigned past_end_ = 0;
  bool in_line_ = false;
  std::string shown_;
  std::string last_line_;
  int lines_typed_ = 0;
  std::string problem_;
};

bool blank(char c) { return static_cast<std::uint8_t>(c) <= 32; }

// A number token as the user reads it: an optional sign and decimal digits,
// or "$" and hexadecimal digits, within 32 bits.
std::optional<std::int32_t> number_of(std::string_view token) {
  bool negative = false;
  int base = 10;
  if (!token.empty() && token[0] == '$') {
    base = 16;
    token.remove_prefix(1);
  } else if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  for (char c : token) {
    const bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return std::nullopt;
  }
  while (token.size() > 1 && token[0] == '0') token.remove_prefix(1);
  if (token.size() > 12) return std::nullopt;
  std::int64_t magnitude = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), magnitude, base);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// What the reads should give: the typed lines as they were echoed, and the
// place read_integer has reached in the last one.
struct Model {
  std::string pending;
  std::size_t position = 0;
};

std::string read_line_once(platform::TypedInput& input, FuzzLineIo& io, Model& model) {
  ShortString line;
  const int typed_before = io.lines_typed();
  input.read_line(io, line);
  const bool rest_left = model.position < model.pending.size();
  if (rest_left) {
    if (io.lines_typed() != typed_before) return "read_line typed a new line while a rest was left";
    if (line.view() != std::string_view(model.pending).substr(model.position))
      return "read_line did not give the rest of the line";
  } else if (line.view() != io.last_line()) {
    return "read_line gave another line than was echoed";
  }
  if (line.size() > platform::max_typed_line) return "a line of more than 126 characters";
  model.pending.clear();
  model.position = 0;
  return {};
}

std::string read_integer_once(platform::TypedInput& input, FuzzLineIo& io, Model& model) {
  const int typed_before = io.lines_typed();
  std::int32_t value = 12345;
  const bool got = input.read_integer(io, value);
  // Lines typed meanwhile: the last of them holds the token, the others were blank.
  if (io.lines_typed() != typed_before) {
    model.pending = io.last_line();
    model.position = 0;
  }
  while (model.position < model.pending.size() && blank(model.pending[model.position])) ++model.position;
  const std::size_t start = model.position;
  while (model.position < model.pending.size() && !blank(model.pending[model.position])) ++model.position;
  const std::string token = model.pending.substr(start, model.position - start);
  if (token.empty()) return "read_integer ended on a blank line";
  const std::optional<std::int32_t> expected = number_of(token);
  if (got != expected.has_value()) {
    return "read_integer " + std::string(got ? "took" : "refused") + " the token \"" + token + "\"";
  }
  if (got && value != *expected) return "read_integer misread \"" + token + "\" as " + std::to_string(value);
  if (!got && value != 12345) return "read_integer changed its result on \"" + token + "\"";
  return {};
}

bool read_integer_next(std::uint8_t reads, int turn) { return (reads >> (turn % 8)) & 1; }

std::string through_the_model(std::uint8_t reads, Input keys) {
  FuzzLineIo io(keys);
  platform::TypedInput input;
  Model model;
  for (int turn = 0; !io.exhausted(); ++turn) {
    std::string problem =
        read_integer_next(reads, turn) ? read_integer_once(input, io, model) : read_line_once(input, io, model);
    if (problem.empty()) problem = io.problem();
    if (!problem.empty()) return "read " + std::to_string(turn + 1) + ": " + problem;
  }
  return {};
}

// Screen sizes for echo over graphics: VGA, CGA, Hercules, EGA 640x200.
struct GraphicsMode {
  int width, height, colours;
};
constexpr GraphicsMode graphics_modes[] = {{640, 480, 16}, {320, 200, 4}, {720, 348, 2}, {640, 200, 16}};

// Keys after the input's own: enough "0" and Enter to end any read begun.
constexpr std::uint8_t closing_keys[] = {'0', enter, '0', enter, '0', enter, '0', enter};

std::string through_the_console(std::uint8_t reads, std::uint8_t setup, std::uint8_t column, Input keys) {
  platform::Machine& m = platform::machine();
  if (m.device) return "the console has a device; this target drives it without one";
  m.keys.clear();
  if (keys.size() + sizeof closing_keys > platform::KeyQueue::capacity)
    keys = keys.first(platform::KeyQueue::capacity / 2);
  for (std::uint8_t key : keys) m.keys.push(key);
  for (std::uint8_t key : closing_keys) m.keys.push(key);

  m.graphics_mode = setup & 1;
  const int mode_index = (setup >> 1) & 3;
  const GraphicsMode& mode = graphics_modes[mode_index];
  platform::Framebuffer& fb = m.framebuffer;
  fb.width = mode.width;
  fb.height = mode.height;
  fb.colours = mode.colours;
  // A picture in every colour of the mode, made once per mode.
  static std::vector<std::uint8_t> pictures[std::size(graphics_modes)];
  std::vector<std::uint8_t>& picture = pictures[mode_index];
  if (picture.empty()) {
    for (int y = 0; y < fb.height; ++y) {
      for (int x = 0; x < fb.width; ++x) picture.push_back(static_cast<std::uint8_t>((x * 7 + y * 3) % mode.colours));
    }
  }
  if (m.graphics_mode) std::memcpy(fb.pixels, picture.data(), picture.size());
  m.text.row = 1 + (setup >> 3) % platform::text_rows;
  m.text.column = 1 + column % platform::text_columns;

  platform::TypedInput input;
  std::string problem;
  for (int turn = 0; problem.empty() && m.keys.size() > sizeof closing_keys; ++turn) {
    if (read_integer_next(reads, turn)) {
      std::int32_t value = 0;
      input.read_integer(platform::console_line_io(), value);
    } else {
      ShortString line;
      input.read_line(platform::console_line_io(), line);
    }
    if (m.text.column < 1 || m.text.column > platform::text_columns || m.text.row < 1 ||
        m.text.row > platform::text_rows) {
      problem = "the cursor left the screen";
    } else if (m.graphics_mode && std::memcmp(picture.data(), fb.pixels, picture.size()) != 0) {
      problem = "the picture under the echo did not come back";
    }
    if (!problem.empty()) problem = "read " + std::to_string(turn + 1) + " on the console: " + problem;
  }
  m.keys.clear();
  m.graphics_mode = false;
  return problem;
}

}  // namespace

std::string line_input(Input bytes) {
  if (bytes.size() < 3) return {};
  if (std::string problem = through_the_model(bytes[0], bytes.subspan(3)); !problem.empty()) return problem;
  return through_the_console(bytes[0], bytes[1], bytes[2], bytes.subspan(3));
}

}  // namespace klopf_fuzz

#ifdef KLOPF_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return klopf_fuzz::run_under_fuzzer(klopf_fuzz::line_input, data, size);
}
#endif
