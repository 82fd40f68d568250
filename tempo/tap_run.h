#pragma once
// One measuring run: taps with their flash box and clock second, the seconds
// count, and the readout of tempo and tolerance in the panel's windows.
#include <cstdint>

struct TapRecord {
  std::uint16_t second;  // second of the minute of the tap, 0..59
};

struct TapRun {
  std::int16_t tap_count;      // taps so far; index of the next log entry
  std::int16_t target_count;   // tap count that ends Variabel, Exakt and Fix
  std::int16_t group_counter;  // Automatik: taps since the last readout
  std::int16_t seconds_count;  // distinct clock seconds the taps touched
  TapRecord tap_log[246];
};

// The one run of the program, reused by every measuring mode.
extern TapRun tap_run;

enum class TapResult { stopped, tapped };

void begin_run();
// Waits for one key: "s" stops the run, every other character is a tap.
TapResult take_tap();
// Clears both windows and writes tempo and tolerance of the taps so far.
void show_readout();

// Beats per minute of n taps over s distinct seconds, 60 (n + 1) / s rounded
// half up; tolerance 120 / n rounded half up. Exact in integers.
std::int16_t tempo_of(std::int16_t taps, std::int16_t seconds);
std::int16_t tolerance_of(std::int16_t taps);

// The value in decimal, drawn at (x, y) in the current text settings.
void draw_number(std::int16_t value, int x, int y);
