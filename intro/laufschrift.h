#pragma once
// The scroll text on the text screen after the title animation: two lines
// moving right to left through 80-column windows until a key is waiting,
// then three closing lines.
#include <cstdint>

#include "platform/short_string.h"

// One scrolling line.
struct ScrollLine {
  ShortString text;    // the message
  ShortString tail;    // passes through the window before the message comes again
  ShortString line;    // text followed by tail, cut at 255; rotated once per frame
  std::int16_t width;  // leading characters of `line` shown, at most 80
  std::int16_t pause;  // milliseconds after the line's step in each frame
  int row;             // text-screen row of the window, which starts at column 1
};

// Writes the first `width` characters of `line` at column 1 of `row`, with a line end.
void show_window(const ScrollLine& scroll_line);
// Moves the first character of `line` to its end.
void rotate_line(ScrollLine& scroll_line);

// Expects the text screen; returns after the closing lines.
void run_laufschrift();
