#include "devices/terminal/terminal_keys.h"

#include <string_view>

#include "machine/cp437.h"
#include "platform/pc_types.h"

namespace platform {
namespace {

constexpr std::uint8_t escape = key_code::escape;

struct Sequence {
  std::string_view bytes;  // after the Esc
  std::uint8_t scan;
};

// What common terminals (xterm and its kin, the Linux console, rxvt) send for
// the keys without a character, with modifiers stripped.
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

std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void TerminalKeyDecoder::feed(std::uint8_t byte, TerminalKeySink& sink) {
  if (length_ == 0) {
    if (byte == escape) {
      bytes_[length_++] = byte;
    } else if (std::size_t n = utf8_length(byte)) {
      bytes_[length_++] = byte;
      utf8_expected_ = n;
    } else {
      // A plain byte, or one that is no UTF-8: it is the key itself.
      sink.character(byte);
    }
    return;
  }

  if (bytes_[0] != escape) {
    if ((byte & 0xC0) != 0x80) {
      // The sequence broke off: its bytes count as typed, this one starts anew.
      flush(sink);
      feed(byte, sink);
      return;
    }
    bytes_[length_++] = byte;
    if (length_ == utf8_expected_) finish_utf8(sink);
    return;
  }

  // An escape sequence: Esc, then '[' (with parameters up to a final byte,
  // "[[" + letter on the Linux console) or 'O' and one byte.
  if (length_ == 1) {
    if (byte == '[' || byte == 'O') {
      bytes_[length_++] = byte;
      return;
    }
    // Esc followed by anything else: Esc was a key of its own.
    length_ = 0;
    sink.character(escape);
    feed(byte, sink);
    return;
  }
  const bool control_sequence = bytes_[1] == '[';
  if (!control_sequence || (length_ == 3 && bytes_[2] == '[')) {
    bytes_[length_++] = byte;
    finish_sequence(sink);
    return;
  }
  if (length_ == 2 && byte == '[') {
    bytes_[length_++] = byte;
    return;
  }
  if (is_final_byte(byte)) {
    bytes_[length_++] = byte;
    finish_sequence(sink);
    return;
  }
  if (is_parameter_byte(byte) && length_ + 1 < max_length) {
    bytes_[length_++] = byte;
    return;
  }
  // Not a sequence after all (a control byte, or far too long): drop what was
  // gathered and take this byte as it is.
  length_ = 0;
  feed(byte, sink);
}

void TerminalKeyDecoder::finish_sequence(TerminalKeySink& sink) {
  std::string_view body(reinterpret_cast<const char*>(bytes_ + 1), length_ - 1);
  length_ = 0;
  if (const Sequence* s = find_sequence(body)) {
    sink.extended(s->scan);
    return;
  }
  // With Shift, Ctrl or Alt held, terminals add ";modifier" ("[1;5A",
  // "[15;2~"): the key is the same as without.
  const std::size_t semicolon = body.find(';');
  if (body.size() > 2 && body[0] == '[' && semicolon != std::string_view::npos) {
    const char final_byte = body.back();
    std::string_view number = body.substr(1, semicolon - 1);
    char plain[max_length] = {};
    std::size_t n = 0;
    plain[n++] = '[';
    if (final_byte == '~') {
      for (char c : number) plain[n++] = c;
    }
    plain[n++] = final_byte;
    if (const Sequence* s = find_sequence(std::string_view(plain, n))) sink.extended(s->scan);
  }
  // Any other sequence means nothing to a PC program and is dropped.
}

void TerminalKeyDecoder::finish_utf8(TerminalKeySink& sink) {
  std::string_view text(reinterpret_cast<const char*>(bytes_), length_);
  length_ = 0;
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
  const std::size_t n = length_;
  length_ = 0;
  for (std::size_t i = 0; i < n; ++i) sink.character(bytes_[i]);
}

}  // namespace platform
