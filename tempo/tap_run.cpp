/*
 * Counts taps and the clock seconds they touch, and turns the two counts into tempo and tolerance.
 * begin_run comes first, then repeated take_tap, then show_readout, all on the shared tap_run. A
 * readout needs at least one tap, since both counts are divisors.
 */
#include "tap_run.h"

#include <cstddef>

#include "platform/console.h"
#include "platform/graphics_surface.h"

TapRun tap_run = {};

void begin_run() {
  tap_run.tap_count = 0;
  tap_run.seconds_count = 0;
}

TapResult take_tap() {
  char key = read_key();
  if (key == 's') return TapResult::stopped;

  // Flash box: pattern first, then colour, so the random sequence is fixed.
  int pattern = random_below(11);
  int colour = random_below(14);
  setfillstyle(pattern, colour);
  bar3d(100, 100, 200, 200, 5, true);

  std::uint16_t second = clock_time().second;
  std::int16_t tap = tap_run.tap_count;
  tap_run.tap_log[tap].second = second;
  // Only the previous tap is compared: seconds 12, 12, 13 count as 2.
  if (tap == 0 || tap_run.tap_log[tap - 1].second != second) ++tap_run.seconds_count;
  ++tap_run.tap_count;
  return TapResult::tapped;
}

void show_readout() {
  setfillstyle(4, 7);
  bar(375, 100, 575, 175);
  bar(450, 300, 550, 375);
  settextstyle(1, 0, 8);
  std::int16_t tempo = tempo_of(tap_run.tap_count, tap_run.seconds_count);
  std::int16_t tolerance = tolerance_of(tap_run.tap_count);
  // Automatik waits for exactly 4, so its next group must start from 0.
  tap_run.group_counter = 0;
  draw_number(tempo, 480, 90);
  draw_number(tolerance, 500, 290);
}

std::int16_t tempo_of(std::int16_t taps, std::int16_t seconds) {
  std::int32_t n = taps, s = seconds;
  // Adding half the divisor rounds: 15 taps over 7 seconds give 1927 / 14 = 137.
  return static_cast<std::int16_t>((120 * (n + 1) + s) / (2 * s));
}

std::int16_t tolerance_of(std::int16_t taps) {
  std::int32_t n = taps;
  return static_cast<std::int16_t>((240 + n) / (2 * n));
}

void draw_number(std::int16_t value, int x, int y) {
  // Filled from the end, because the division yields the last digit first.
  char digits[8];
  std::size_t start = sizeof digits;
  std::int32_t rest = value < 0 ? -std::int32_t{value} : value;
  do {
    digits[--start] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  if (value < 0) digits[--start] = '-';
  outtextxy(x, y, std::string_view(digits + start, sizeof digits - start));
}
