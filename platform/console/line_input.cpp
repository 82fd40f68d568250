/*
 * Turns keys into edited lines and typed lines into whole numbers. For each line, edit_line loops
 * over the keys of a LineIo, maps each to an Edit and changes the text and its echo together until
 * Enter. TypedInput works on top of it: it remembers the last line typed for recall, and a partly
 * read line with a position in it, so that reads of numbers and of lines share what was typed. The
 * console's LineIo joins this to the keyboard and the text cursor.
 */
#include "console/line_input.h"

#include "console/keyboard.h"
#include "console/text_output.h"
#include "machine/machine.h"

namespace platform {
namespace {

enum class Edit { none, insert, delete_one, delete_all, recall_one, recall_rest, finish, extended };

// What each key does in a line; keys not named here insert themselves when
// they are characters (32 and up) and are ignored when they are control keys.
Edit edit_of(std::uint8_t key) {
  switch (key) {
    case key_code::extended: return Edit::extended;
    case key_code::backspace:
    case key_code::ctrl_s: return Edit::delete_one;
    case key_code::escape:
    case key_code::ctrl_a: return Edit::delete_all;
    case key_code::ctrl_d: return Edit::recall_one;
    case key_code::ctrl_f: return Edit::recall_rest;
    case key_code::enter: return Edit::finish;
    default: return key >= key_code::space ? Edit::insert : Edit::none;
  }
}

// At the limit the character is neither stored nor echoed, so the line and the screen stay in
// step.
void insert(LineIo& io, ShortString& line, char c) {
  if (line.size() >= max_typed_line) return;
  line.push_back(c);
  io.echo(static_cast<std::uint8_t>(c));
}

// Recall goes by position, whatever was typed: after "hello", with "ja" typed now, Ctrl-D adds
// "l". The length check must stand here as well as in insert: with a longer `previous`, insert
// would add nothing and the Ctrl-F loop would never end.
bool recall_one(LineIo& io, std::string_view previous, ShortString& line) {
  if (line.size() >= previous.size() || line.size() >= max_typed_line) return false;
  insert(io, line, previous[line.size()]);
  return true;
}

// Compared unsigned, so characters from 128 up do not count as blanks where char is signed.
bool is_blank(char c) { return static_cast<std::uint8_t>(c) <= key_code::space; }

}  // namespace

void edit_line(LineIo& io, std::string_view previous, ShortString& line) {
  line.clear();
  io.begin_line();
  for (;;) {
    std::uint8_t key = io.next_key();
    switch (edit_of(key)) {
      case Edit::none: break;
      case Edit::insert: insert(io, line, static_cast<char>(key)); break;
      case Edit::delete_one:
        // Erasing only while the line has characters keeps a prompt before it on the screen.
        if (!line.empty()) {
          line.pop_back();
          io.erase();
        }
        break;
      case Edit::delete_all:
        while (!line.empty()) {
          line.pop_back();
          io.erase();
        }
        break;
      case Edit::recall_one: recall_one(io, previous, line); break;
      case Edit::recall_rest:
        while (recall_one(io, previous, line)) {
        }
        break;
      case Edit::finish: io.end_line(); return;
      case Edit::extended: io.next_key(); break;  // its scan code: no character
    }
  }
}

std::optional<std::int32_t> parse_integer_token(std::string_view token) {
  // Either an optional sign and decimal digits, or "$" and hexadecimal
  // digits: a hexadecimal number takes no sign.
  std::size_t i = 0;
  bool negative = false;
  unsigned base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16, ++i;
  } else if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i++] == '-';
  }
  // Refuses an empty token and a lone "$", "+" or "-".
  if (i == token.size()) return std::nullopt;
  // The magnitude is checked against the 32-bit range as the digits come, so
  // nothing wraps however many digits there are.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    char c = token[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // The magnitude is at most 2147483648 before this step, so even times 16 plus 15 it fits 64
    // bits. "-2147483648" passes the check below, while "2147483648" and "$80000000" do not.
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude));
}

void TypedInput::type_line(LineIo& io, ShortString& line) {
  edit_line(io, previous_.view(), line);
  // Replaced only after the edit, since recall reads the old line until Enter.
  previous_ = line;
}

void TypedInput::read_line(LineIo& io, ShortString& line) {
  // After read_integer took 12 from "12 abc", this gives " abc", blank included. When the number
  // ended its line, nothing is left and a new line is typed.
  if (position_ < pending_.size()) {
    line.assign(pending_.view().substr(position_));
    pending_.clear();
    position_ = 0;
    return;
  }
  type_line(io, line);
}

// A bad token is used up too and `value` keeps what it had, so the next call goes on behind that
// token.
bool TypedInput::read_integer(LineIo& io, std::int32_t& value) {
  for (;;) {
    while (position_ < pending_.size() && is_blank(pending_[position_])) ++position_;
    if (position_ < pending_.size()) break;
    type_line(io, pending_);
    position_ = 0;
  }
  std::size_t start = position_;
  while (position_ < pending_.size() && !is_blank(pending_[position_])) ++position_;
  std::optional<std::int32_t> number = parse_integer_token(pending_.view().substr(start, position_ - start));
  if (number) value = *number;
  return number.has_value();
}

namespace {

class ConsoleLineIo final : public LineIo {
 public:
  std::uint8_t next_key() override { return take_key(); }
  void begin_line() override {
    if (machine().graphics_mode) begin_keeping_picture();
  }
  void echo(std::uint8_t character) override {
    output_char(character);
    screen_changed();
  }
  void erase() override {
    erase_previous_cell();
    screen_changed();
  }
  // Only the pixels come back; the text screen underneath keeps the typed characters.
  void end_line() override {
    if (machine().graphics_mode) restore_kept_picture();
    output_line_end();
    screen_changed();
  }
};

// At namespace scope, so that it outlives the end of the program, where exit
// handlers may still read lines.
ConsoleLineIo console_io;

}  // namespace

TypedInput& console_typed_input() {
  static TypedInput input;
  return input;
}

LineIo& console_line_io() { return console_io; }

}  // namespace platform
