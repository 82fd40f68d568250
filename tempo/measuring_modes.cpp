#include "measuring_modes.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "tap_run.h"

namespace {

// The light magenta box over the menu entries, in the prompts' text style.
void draw_prompt_box() {
  setfillstyle(1, 13);
  bar3d(30, 30, 300, 450, 7, true);
  settextstyle(1, 0, 3);
}

// Taps until the target count, then one readout; the stop key ends it early.
void tap_to_target() {
  begin_run();
  for (;;) {
    if (take_tap() == TapResult::stopped) return;
    if (tap_run.tap_count == tap_run.target_count) {
      show_readout();
      return;
    }
  }
}

// Reads a count until one lies in 3..60. Something that is no whole number
// is refused like a count out of range.
std::int16_t read_tap_count() {
  std::int32_t count = 0;
  for (;;) {
    outtextxy(127, 47, "Aufl\x94sung?");
    move_cursor(50, 50);
    if (read_integer(count) && count >= 3 && count <= 60) return static_cast<std::int16_t>(count);
  }
}

}  // namespace

void Automatik() {
  draw_prompt_box();
  outtextxy(127, 47, "Start mit Taste!");
  begin_run();
  tap_run.group_counter = 0;
  randomize_from_clock();
  for (;;) {
    if (take_tap() == TapResult::stopped) return;
    ++tap_run.group_counter;
    if (tap_run.group_counter != 4) continue;
    show_readout();
    if (tap_run.tap_count >= 120) return;
  }
}

void Variabel() {
  draw_prompt_box();
  tap_run.target_count = read_tap_count();
  outtextxy(127, 67, "Start mit Taste!");
  tap_to_target();
}

void Exakt() {
  draw_prompt_box();
  tap_run.target_count = 245;
  outtextxy(127, 67, "Start mit Taste!");
  tap_to_target();
}

void Fix() {
  draw_prompt_box();
  tap_run.target_count = 15;
  outtextxy(127, 67, "Start mit Taste!");
  tap_to_target();
}
