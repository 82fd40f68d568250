// The console's public operations: each records its call, then does the work
// in the platform's inner parts.
#include "platform/console.h"

#include "console/command_line.h"
#include "console/exit_handlers.h"
#include "console/keyboard.h"
#include "console/line_input.h"
#include "console/random_sequence.h"
#include "console/text_output.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "recording/call_trace.h"
#include "text_mirror/text_mirror.h"

using platform::TraceLine;

namespace {

// Writes are shown at once, and a break is noticed after each of them.
void show_write() {
  platform::screen_changed();
  // Does not return when a break is waiting: it writes ^C and ends the program with code 255.
  platform::act_on_break();
}

}  // namespace

DirectVideoSetting DirectVideo;

DirectVideoSetting& DirectVideoSetting::operator=(bool on) {
  TraceLine("DirectVideo").word(on ? "true" : "false");
  on_ = on;
  return *this;
}

void clear_screen() {
  TraceLine("clear_screen");
  platform::clear_text_screen();
  platform::screen_changed();
}

void move_cursor(int column, int row) {
  TraceLine("move_cursor").arg(column).arg(row);
  // A position outside the screen leaves the cursor where it was, though the call is still
  // recorded.
  if (column < 1 || column > platform::text_columns || row < 1 || row > platform::text_rows) return;
  platform::TextScreen& text = platform::machine().text;
  text.column = column;
  text.row = row;
  platform::screen_changed();
}

void write_text(std::string_view text) {
  TraceLine("write_text").text(text);
  platform::output_text(text);
  show_write();
}

void write_line(std::string_view text) {
  TraceLine("write_line").text(text);
  platform::output_text(text);
  platform::output_line_end();
  show_write();
}

bool key_pressed() {
  TraceLine trace("key_pressed");
  // A poll that finds nothing again may wait for input: its answer belongs to
  // the moment it returns.
  trace.stamped_at_return();
  bool waiting = platform::key_waiting();
  trace.result().word(waiting ? "true" : "false");
  return waiting;
}

char read_key() {
  TraceLine trace("read_key");
  trace.stamped_at_return();
  std::uint8_t code = platform::take_key();
  // Recorded as an unsigned code; as a char, codes above 127 could come out negative.
  trace.result().arg(code);
  return static_cast<char>(code);
}

void read_line(ShortString& line) {
  TraceLine trace("read_line");
  trace.stamped_at_return();
  platform::console_typed_input().read_line(platform::console_line_io(), line);
  trace.result().text(line);
}

bool read_integer(std::int32_t& value) {
  TraceLine trace("read_integer");
  trace.stamped_at_return();
  bool got = platform::console_typed_input().read_integer(platform::console_line_io(), value);
  trace.result().word(got ? "true" : "false");
  // The value is recorded only when the read succeeded.
  if (got) trace.arg(value);
  return got;
}

void pause_ms(std::uint32_t milliseconds) {
  TraceLine("pause_ms").arg(milliseconds);
  platform::Machine& m = platform::machine();
  if (milliseconds > 0) {
    platform::text_mirror().settle();
    if (m.device) m.device->pause(milliseconds);
    platform::note_pause();
  }
  platform::act_on_break();
}

// A frequency of 18 or less leaves the current tone sounding, so tone_on(0) does not silence the
// speaker; tone_off does. Repeating the current frequency does not reach the device either.
void tone_on(int frequency) {
  TraceLine("tone_on").arg(frequency);
  platform::Machine& m = platform::machine();
  // Frequencies up to 18 Hz cannot be set on the speaker's timer.
  if (frequency <= 18 || frequency == m.tone) return;
  m.tone = frequency;
  if (m.device) m.device->set_tone(frequency);
}

void tone_off() {
  TraceLine("tone_off");
  platform::Machine& m = platform::machine();
  // A tone of 0 stands for silence, so a second tone_off does not reach the device.
  if (m.tone == 0) return;
  m.tone = 0;
  if (m.device) m.device->set_tone(0);
}

ClockTime clock_time() {
  TraceLine trace("clock_time");
  platform::Device* device = platform::machine().device;
  // Without a device the time is midnight, 0:00:00.00.
  ClockTime time = device ? device->wall_clock() : ClockTime{0, 0, 0, 0};
  trace.result().arg(time.hour).arg(time.minute).arg(time.second).arg(time.hundredths);
  return time;
}

std::uint16_t random_below(std::uint16_t n) {
  TraceLine trace("random_below");
  trace.arg(n);
  std::uint16_t value = platform::random_sequence().below(n);
  trace.result().arg(value);
  return value;
}

void randomize_from_clock() {
  TraceLine("randomize_from_clock");
  platform::Device* device = platform::machine().device;
  // Without a device the seed is taken from the same all-zero time on every run.
  platform::random_sequence().seed_from_clock(device ? device->wall_clock() : ClockTime{0, 0, 0, 0});
}

ShortString first_argument() {
  TraceLine trace("first_argument");
  ShortString word = platform::first_word_of_command_line();
  trace.result().text(word);
  return word;
}

ExitHandler exit_handler() {
  TraceLine trace("exit_handler");
  ExitHandler handler = platform::installed_exit_handler();
  trace.result().word(handler ? "installed" : "none");
  return handler;
}

// Holds one handler and replaces the one before. To chain, a caller first fetches the old one with
// exit_handler and sets it again from inside its own: end_program clears the slot before each
// handler it runs and goes on until the slot stays empty.
void set_exit_handler(ExitHandler handler) {
  TraceLine("set_exit_handler").word(handler ? "installed" : "none");
  platform::install_exit_handler(handler);
}

// Never returns. The exit handlers run first, then the process ends through _exit, so static
// objects are not destroyed. Only the low eight bits of the code survive: 256 ends as 0. A code
// set by replace_exit_code takes the place of this one.
void exit_program(int code) {
  TraceLine("exit_program").arg(code);
  platform::end_program(code);
}
