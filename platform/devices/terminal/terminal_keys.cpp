#include "devices/terminal/terminal_keys.h"

#include <string_view>

#include "machine/cp437.h"
#include "platform/pc_types.h"

namespace platform {
namespace {

constexpr std::uint8_t escape = key_code::escape;
// What terminals send for Backspace; a PC's Backspace is 8.
constexpr std::uint8_t delete_byte = 127;
// Ctrl-@ (Ctrl-Space) arrives as a NUL byte; a PC gives it as an extended key.
constexpr std::uint8_t nul_byte = 0;
constexpr std::uint8_t ctrl_at_scan = 3;
constexpr std::uint8_t bell = key_code::bell;

struct Sequence {
  std::string_view bytes;  // after the Esc
  std::uint8_t scan;
};

// What the usual terminals (xterm and its kin, kitty, foot, tmux, the Linux
// console, rxvt) send for the keys without a character, modifiers stripped.
constexpr Sequence sequences[] = {
    {"[A", scan_code::up},
    {"[B", scan_code::down},
    {"[C", scan_code::right},
    {"[D", scan_code::left},
    {"OA", scan_code::up},
    {"OB", scan_code::down},
    {"OC", scan_code::right},
    {"OD", scan_code::left},
    {"[H", scan_code::home},
    {"[F", scan_code::end},
    {"OH", scan_code::home},
    {"OF", scan_code::end},
    {"[1~", scan_code::home},
    {"[7~", scan_code::home},
    {"[4~", scan_code::end},
    {"[8~", scan_code::end},
    {"[2~", scan_code::insert},
    {"[3~", scan_code::del},
    {"[5~", scan_code::page_up},
    {"[6~", scan_code::page_down},
    {"OP", scan_code::f1},
    {"OQ", scan_code::f2},
    {"OR", scan_code::f3},
    {"OS", scan_code::f4},
    {"[11~", scan_code::f1},
    {"[12~", scan_code::f2},
    {"[13~", scan_code::f3},
    {"[14~", scan_code::f4},
    {"[15~", scan_code::f5},
    {"[17~", scan_code::f6},
    {"[18~", scan_code::f7},
    {"[19~", scan_code::f8},
    {"[20~", scan_code::f9},
    {"[21~", scan_code::f10},
    {"[23~", scan_code::f11},
    {"[24~", scan_code::f12},
    {"[[A", scan_code::f1},
    {"[[B", scan_code::f2},
    {"[[C", scan_code::f3},
    {"[[D", scan_code::f4},
    {"[[E", scan_code::f5},
    // F1-F4 with a modifier come as "[1;2P" and the like.
    {"[P", scan_code::f1},
    {"[Q", scan_code::f2},
    {"[R", scan_code::f3},
    {"[S", scan_code::f4},
};

const Sequence* find_sequence(std::string_view bytes) {
  for (const Sequence& s : sequences) {
    if (s.bytes == bytes) return &s;
  }
  return nullptr;
}

bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_parameter_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool is_digit_or_separator(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ';'; }
// Esc _ (application program command: kitty's graphics answers), Esc P
// (device control string) and Esc ] (operating system command) open strings.
bool opens_control_string(std::uint8_t b) { return b == '_' || b == 'P' || b == ']'; }

std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Only a terminal's answers carry private parameters ("[?62;4c", "[>1;2c")
// or end in 'c' (device attributes), 't' (window sizes) or 'n' (status
// reports); no key does.
bool is_answer(std::string_view body) {
  if (body.size() < 2 || body[0] != '[') return false;
  const char first = body[1], final_byte = body.back();
  return first == '?' || first == '>' || first == '=' || final_byte == 'c' || final_byte == 't' || final_byte == 'n';
}

}  // namespace

void TerminalKeyDecoder::keep(std::uint8_t byte) {
  if (length_ < max_length) {
    bytes_[length_++] = byte;
  } else {
    overflowed_ = true;
  }
}

std::chrono::milliseconds TerminalKeyDecoder::patience(bool answers_due) const {
  switch (state_) {
    case State::control_sequence:
    case State::control_string:
    case State::string_end: return answer_patience;
    case State::escape: return answers_due ? answer_patience : key_patience;
    case State::ground:
    case State::single_shift:
    case State::utf8: break;
  }
  return key_patience;
}

void TerminalKeyDecoder::feed_plain(std::uint8_t byte, TerminalKeySink& sink) {
  if (byte == nul_byte) {
    sink.extended(ctrl_at_scan);
  } else if (byte == delete_byte) {
    sink.character(key_code::backspace);
  } else {
    // A plain byte, or one that is no UTF-8: it is the key itself.
    sink.character(byte);
  }
}

void TerminalKeyDecoder::feed(std::uint8_t byte, TerminalKeySink& sink) {
  switch (state_) {
    case State::ground:
      if (byte == escape) {
        keep(byte);
        state_ = State::escape;
      } else if (std::size_t n = utf8_length(byte)) {
        keep(byte);
        utf8_expected_ = n;
        state_ = State::utf8;
      } else {
        feed_plain(byte, sink);
      }
      return;

    case State::utf8:
      if ((byte & 0xC0) != 0x80) {
        // The sequence broke off: its bytes count as typed, this one starts anew.
        flush(sink);
        feed(byte, sink);
        return;
      }
      keep(byte);
      if (length_ == utf8_expected_) finish_utf8(sink);
      return;

    case State::escape:
      if (byte == '[' || byte == 'O' || opens_control_string(byte)) {
        keep(byte);
        state_ = byte == '[' ? State::control_sequence : byte == 'O' ? State::single_shift : State::control_string;
        return;
      }
      // Esc followed by anything else: Esc was a key of its own.
      start_over();
      sink.character(escape);
      feed(byte, sink);
      return;

    case State::control_sequence:
      // The Linux console's "[[" and one letter.
      if (length_ == 2 && byte == '[') {
        keep(byte);
        return;
      }
      if (is_final_byte(byte) || (length_ == 3 && bytes_[2] == '[')) {
        keep(byte);
        finish_sequence(sink);
        return;
      }
      // However long, a sequence is consumed to its end: an answer's rest
      // must not become keys.
      if (is_parameter_byte(byte)) {
        keep(byte);
        return;
      }
      if (byte == escape) {
        // The sequence was cut off: dropped, and a new one begins.
        start_over();
        feed(byte, sink);
        return;
      }
      if (byte < ' ') {
        // A control byte inside a sequence counts as itself (Ctrl-C still
        // breaks), and the sequence goes on, as in terminals.
        feed_plain(byte, sink);
        return;
      }
      // DEL and bytes no sequence has are passed over.
      return;

    case State::single_shift:
      // "O" and a letter; some terminals put a modifier between ("O5P").
      if (is_digit_or_separator(byte) && length_ + 1 < max_length) {
        keep(byte);
        return;
      }
      if (is_final_byte(byte)) {
        keep(byte);
        finish_sequence(sink);
        return;
      }
      start_over();
      feed(byte, sink);
      return;

    case State::control_string:
      if (byte == bell) {
        finish_string(sink);
      } else if (byte == escape) {
        state_ = State::string_end;
      } else if (byte < ' ' || byte == delete_byte) {
        // No answer we ask for holds a control byte; terminals end a string
        // at one (Ctrl-X, Ctrl-Z). What came so far is dropped, the byte
        // is a key: Ctrl-C still breaks.
        start_over();
        feed(byte, sink);
      } else {
        keep(byte);
      }
      return;

    case State::string_end:
      if (byte == '\\') {
        finish_string(sink);
        return;
      }
      // An Esc before anything else: the string was cut off and is
      // dropped; the Esc begins what follows.
      start_over();
      keep(escape);
      state_ = State::escape;
      if (byte != escape) feed(byte, sink);
      return;
  }
}

void TerminalKeyDecoder::finish_sequence(TerminalKeySink& sink) {
  const bool whole = !overflowed_;
  std::string_view body(reinterpret_cast<const char*>(bytes_ + 1), length_ - 1);
  start_over();
  // Longer than any key or answer asked for: nothing the program wants.
  if (!whole) return;
  if (is_answer(body)) {
    sink.reply(body);
    return;
  }
  if (const Sequence* s = find_sequence(body)) {
    sink.extended(s->scan);
    return;
  }
  // With Shift, Ctrl or Alt held, terminals add a modifier ("[1;5A",
  // "[15;2~", "O5P"): the key is the same as without.
  const char final_byte = body.back();
  char plain[max_length] = {};
  std::size_t n = 0;
  plain[n++] = body[0];
  if (body[0] == '[') {
    const std::size_t semicolon = body.find(';');
    if (semicolon == std::string_view::npos) return;
    if (final_byte == '~') {
      for (char c : body.substr(1, semicolon - 1)) plain[n++] = c;
    }
  }
  plain[n++] = final_byte;
  if (const Sequence* s = find_sequence(std::string_view(plain, n))) sink.extended(s->scan);
  // Any other sequence means nothing to a PC program and is dropped.
}

void TerminalKeyDecoder::finish_string(TerminalKeySink& sink) {
  const bool whole = !overflowed_;
  std::string_view body(reinterpret_cast<const char*>(bytes_ + 1), length_ - 1);
  start_over();
  if (whole) sink.reply(body);
}

void TerminalKeyDecoder::finish_utf8(TerminalKeySink& sink) {
  std::string_view text(reinterpret_cast<const char*>(bytes_), length_);
  start_over();
  std::size_t pos = 0;
  char32_t code_point = 0;
  if (next_utf8(text, pos, code_point)) {
    // A character code page 437 lacks cannot be typed on a PC: dropped.
    const int code = unicode_to_cp437(code_point);
    if (code >= 0) sink.character(static_cast<std::uint8_t>(code));
    return;
  }
  for (char c : text) sink.character(static_cast<std::uint8_t>(c));
}

void TerminalKeyDecoder::flush(TerminalKeySink& sink) {
  const State state = state_;
  const std::size_t n = length_;
  start_over();
  // Only a terminal's answer is left unfinished in these: never typed.
  if (state == State::control_sequence || state == State::control_string || state == State::string_end) return;
  for (std::size_t i = 0; i < n; ++i) sink.character(bytes_[i]);
}

}  // namespace platform
