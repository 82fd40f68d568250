// Fuzz target: what a terminal sends. The bytes go through the key decoder
// (the first byte says after how many bytes the terminal falls quiet, 0 for
// never) and every reply through the answer parser:
// - keys are PC keys (an extended key's scan code is one of the table's),
//   replies are no longer than the decoder keeps and begin as answers do,
//   and the parser's pixel and cell sizes stay within what a screen can
//   have, and a tmux version comes only from tmux's name;
// - after the terminal falls quiet the decoder reads anew: keys around a
//   well-formed answer arrive as typed, and the answer is one reply;
// - the input's printable bytes inside a control string or as the numbers
//   of a control sequence are never keys, however long;
// - the layout of a terminal of the input's sizes stays on the terminal.
#include <string>
#include <string_view>
#include <vector>

#include "devices/terminal/terminal_detection.h"
#include "devices/terminal/terminal_keys.h"
#include "devices/terminal/terminal_layout.h"
#include "fuzz/fuzz_targets.h"

namespace klopf_fuzz {
namespace {

// The replies the decoder may give begin so: control sequences, then
// Esc _, Esc P and Esc ] strings.
constexpr std::string_view reply_starts = "[_P]";
constexpr std::size_t longest_reply = 128;

class Collected final : public platform::TerminalKeySink {
 public:
  void character(std::uint8_t code) override { keys.push_back(code); }
  void extended(std::uint8_t scan_code) override {
    keys.push_back(0);
    keys.push_back(scan_code);
    if (scan_code == 0) note("an extended key without a scan code");
  }
  void reply(std::string_view answer) override {
    if (answer.empty() || reply_starts.find(answer[0]) == std::string_view::npos) note("a reply no answer begins so");
    if (answer.size() > longest_reply) note("a reply longer than the decoder keeps");
    answers.take(answer);
    ++replies;
  }
  void note(const char* what) {
    if (problem.empty()) problem = what;
  }

  std::vector<int> keys;
  int replies = 0;
  platform::TerminalAnswers answers;
  std::string problem;
};

void feed(platform::TerminalKeyDecoder& decoder, std::string_view bytes, Collected& sink) {
  for (char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte), sink);
}

std::string check_answers(const platform::TerminalAnswers& answers) {
  if (answers.pixel_width < 0 || answers.pixel_width > platform::max_pixel_side || answers.pixel_height < 0 ||
      answers.pixel_height > platform::max_pixel_side) {
    return "a pixel size no screen has";
  }
  if (answers.cell_width < 0 || answers.cell_width > platform::max_cell_width || answers.cell_height < 0 ||
      answers.cell_height > platform::max_cell_height || (answers.cell_width > 0) != (answers.cell_height > 0)) {
    return "a cell size no screen has";
  }
  if (answers.tmux_major < 0 || answers.tmux_minor < 0 || (!answers.tmux && answers.tmux_major > 0)) {
    return "a tmux version from no tmux";
  }
  return {};
}

// Decodes `bytes` that are keys around `answer` from a fresh decoder: only
// the keys may come out, and the answer as one reply when it is well formed.
std::string keys_around(const std::string& answer, bool well_formed) {
  platform::TerminalKeyDecoder decoder;
  Collected sink;
  feed(decoder, "x" + answer + "y", sink);
  decoder.flush(sink);
  if (sink.keys != std::vector<int>{'x', 'y'}) return "an answer's bytes came out as keys";
  if (well_formed && sink.replies != 1) return "a well-formed answer was not one reply";
  if (!sink.problem.empty()) return sink.problem;
  return check_answers(sink.answers);
}

std::string layout_of(Input bytes) {
  if (bytes.size() < 8) return {};
  const auto number = [&](std::size_t at) { return bytes[at] << 8 | bytes[at + 1]; };
  platform::TerminalSize size;
  size.columns = number(0);
  size.rows = number(2);
  size.pixel_width = number(4) * (bytes[0] & 0x0F);
  size.pixel_height = number(6) * (bytes[1] & 0x0F);
  const platform::TerminalSize shown = platform::bounded(size);
  const platform::PixelPlacement pixels = platform::place_pixels(size, 640, 1);
  if (pixels.width < 1 || pixels.width > platform::max_pixel_side || pixels.height < 1 ||
      pixels.height > platform::max_pixel_side) {
    return "a picture larger than a screen";
  }
  if (pixels.column < 1 || pixels.column + pixels.columns - 1 > shown.columns || pixels.row < 1 ||
      pixels.row + pixels.rows - 1 > shown.rows) {
    return "a picture placed off the terminal";
  }
  const platform::BlockPlacement blocks = platform::place_blocks(size);
  if (blocks.column < 1 || blocks.column + blocks.columns - 1 > shown.columns || blocks.row < 1 ||
      blocks.row + blocks.rows - 1 > shown.rows) {
    return "half-blocks placed off the terminal";
  }
  return {};
}

}  // namespace

std::string terminal_input(Input bytes) {
  if (bytes.empty()) return {};
  const std::size_t quiet_after = bytes[0];
  const std::string_view stream(reinterpret_cast<const char*>(bytes.data()) + 1, bytes.size() - 1);

  platform::TerminalKeyDecoder decoder;
  Collected sink;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    decoder.feed(static_cast<std::uint8_t>(stream[i]), sink);
    if (quiet_after > 0 && (i + 1) % quiet_after == 0) decoder.flush(sink);
  }
  decoder.flush(sink);
  if (decoder.pending()) return "still waiting after the terminal fell quiet";
  if (!sink.problem.empty()) return sink.problem;
  if (std::string problem = check_answers(sink.answers); !problem.empty()) return problem;
  // Quiet again: a fresh answer and the keys around it read as they are.
  sink.keys.clear();
  sink.replies = 0;
  feed(decoder, "a\x1b[?62;4cb", sink);
  decoder.flush(sink);
  if (sink.keys != std::vector<int>{'a', 'b'} || sink.replies != 1) return "no fresh start after quiet";

  platform::TerminalAnswers parsed;
  parsed.take(stream);
  if (std::string problem = check_answers(parsed); !problem.empty()) return problem;

  // The input's printable bytes as a string's body and as a sequence's numbers.
  std::string body, numbers;
  for (char c : stream) {
    if (c >= ' ' && c < 0x7F) body += c;
    if ((c >= '0' && c <= '9') || c == ';') numbers += c;
  }
  // Short enough to be kept whole, it is a reply; longer, it is dropped.
  const bool kept_whole = body.size() + 2 < longest_reply;
  for (const char* opening : {"\x1b_", "\x1bP", "\x1b]"}) {
    if (std::string problem = keys_around(opening + body + "\x1b\\", kept_whole); !problem.empty()) return problem;
    if (std::string problem = keys_around(opening + body + "\x07", kept_whole); !problem.empty()) return problem;
  }
  for (const char* opening : {"\x1b[?", "\x1b[", "\x1b[>"}) {
    if (std::string problem = keys_around(opening + numbers + "c", false); !problem.empty()) return problem;
    if (std::string problem = keys_around(opening + numbers + "t", false); !problem.empty()) return problem;
    if (std::string problem = keys_around(opening + numbers + "n", false); !problem.empty()) return problem;
  }
  return layout_of(bytes);
}

}  // namespace klopf_fuzz

#ifdef KLOPF_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return klopf_fuzz::run_under_fuzzer(klopf_fuzz::terminal_input, data, size);
}
#endif
