#pragma once
// The console: the 80x25 text screen with a 1-based cursor, keyboard, clock,
// pauses, speaker, the seeded random sequence, the command line and the
// program's end with its exit handlers. Texts are code page 437 bytes.
#include <cstdint>
#include <string_view>

#include "platform/pc_types.h"
#include "platform/short_string.h"

// Prepares the platform for a program: chooses the device, reads its settings
// and installs the handlers for signals and fatal errors. A bad setting is
// reported on standard error and ends the process with exit code 2.
// Call it first in main.
void start_platform(int argc, char** argv);

void clear_screen();
void move_cursor(int column, int row);
void write_text(std::string_view text);
void write_line(std::string_view text = {});

bool key_pressed();
// A key without a character gives 0, and the next call gives its scan code.
char read_key();
// Up to 126 characters, edited as typed; Enter ends the line.
void read_line(ShortString& line);
// The next whole number of typed input. False when the next token is not a
// number that fits 32 bits; that token is consumed, the rest of the line kept.
bool read_integer(std::int32_t& value);

void pause_ms(std::uint32_t milliseconds);
void tone_on(int frequency);
void tone_off();

ClockTime clock_time();

std::uint16_t random_below(std::uint16_t n);
void randomize_from_clock();

ShortString first_argument();

ExitHandler exit_handler();
void set_exit_handler(ExitHandler handler);
[[noreturn]] void exit_program(int code);

// Console output through direct display memory (true, the default) or the
// display's character service; both look alike on every device.
struct DirectVideoSetting {
  DirectVideoSetting& operator=(bool on);
  operator bool() const { return on_; }

 private:
  bool on_ = true;
};
extern DirectVideoSetting DirectVideo;
