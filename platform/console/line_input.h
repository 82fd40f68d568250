#pragma once
// Typed lines: the editing of one line as it is typed (read_line), and the
// whole numbers read from typed lines (read_integer), which keep the rest of
// a line for the next read. The keys and the echo come through LineIo, so the
// editing can be driven by a list of keys.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/short_string.h"

namespace platform {

constexpr std::size_t max_typed_line = 126;

class LineIo {
 public:
  virtual ~LineIo() = default;
  virtual std::uint8_t next_key() = 0;
  virtual void begin_line() {}
  virtual void echo(std::uint8_t character) = 0;
  // Takes back the echo of the last character.
  virtual void erase() = 0;
  virtual void end_line() = 0;
};

// Keys up to Enter, at most 126 characters. Backspace or Ctrl-S deletes one,
// Esc or Ctrl-A all; Ctrl-D brings back the next character of `previous`,
// Ctrl-F the rest of it; other control keys and extended keys are ignored.
void edit_line(LineIo& io, std::string_view previous, ShortString& line);

// One token of read_integer: an optional sign and decimal digits, or "$" and
// hexadecimal digits (no sign). Empty when it is no number or does not fit 32 bits.
std::optional<std::int32_t> parse_integer_token(std::string_view token);

// The typed input of the console: the line being taken apart and the last
// line typed (for Ctrl-D and Ctrl-F).
class TypedInput {
 public:
  // The rest of a line that read_integer began, or a newly typed line.
  void read_line(LineIo& io, ShortString& line);
  // Skips blanks and line ends (typing further lines while none is left),
  // then takes one token. False when the token is no 32-bit number.
  bool read_integer(LineIo& io, std::int32_t& value);

 private:
  void type_line(LineIo& io, ShortString& line);

  ShortString previous_;
  ShortString pending_;
  std::size_t position_ = 0;
};

// The console's typed input, with keys from the keyboard and echo at the
// text cursor (over graphics, the picture under the echo comes back at Enter).
TypedInput& console_typed_input();
LineIo& console_line_io();

}  // namespace platform
