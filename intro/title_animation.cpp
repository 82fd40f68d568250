#include "title_animation.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/graphics_surface.h"

namespace {

enum class SweepFigure { outline, solid_bar };

// One sweep: the figure is drawn, its corners move by `step` outwards (a
// negative step moves them inwards), the new right edge sounds as a tone, and
// the sweep stops once the right edge has reached `x2_end`.
struct Sweep {
  SweepFigure figure;
  std::int16_t x1, y1, x2, y2;
  std::int16_t step;
  std::int16_t x2_end;
};

constexpr Sweep growing_outlines{SweepFigure::outline, 180, 158, 450, 162, 2, 540};
constexpr Sweep growing_panel{SweepFigure::solid_bar, 180, 158, 450, 162, 2, 476};
constexpr Sweep wiping_outlines{SweepFigure::outline, 90, 68, 540, 252, -2, 472};

constexpr std::uint32_t sweep_step_ms = 50;

void run_sweep(Sweep sweep) {
  do {
    if (sweep.figure == SweepFigure::outline) {
      rectangle(sweep.x1, sweep.y1, sweep.x2, sweep.y2);
    } else {
      bar(sweep.x1, sweep.y1, sweep.x2, sweep.y2);
    }
    sweep.x1 -= sweep.step;
    sweep.y1 -= sweep.step;
    sweep.x2 += sweep.step;
    sweep.y2 += sweep.step;
    tone_on(sweep.x2);
    pause_ms(sweep_step_ms);
  } while (sweep.x2 != sweep.x2_end);
}

// Phase 5: from the last tone of the wipe down to 80 Hz, nothing drawn.
void falling_tone() {
  std::int16_t frequency = 472;
  do {
    frequency -= 2;
    tone_on(frequency);
    pause_ms(50);
  } while (frequency != 80);
}

}  // namespace

void title_animation() {
  settextstyle(1, 0, 4);
  outtextxy(10, 10, "This Programm was written by");
  // Loaded now, before the sweeps, for the handle of phase 3.
  settextstyle(3, 0, 6);
  setlinestyle(0, 0, 1);

  run_sweep(growing_outlines);
  run_sweep(growing_panel);

  setcolor(0);
  outtextxy(200, 120, " R 1 7 ");
  tone_off();
  pause_ms(1000);

  run_sweep(wiping_outlines);
  falling_tone();
  tone_off();
  circle_burst();
}

void circle_burst() {
  setcolor(1);
  // The running sum of the radii, cut back to 0 whenever it passes 720; at 0
  // the speaker keeps its last tone.
  std::int16_t tone_accumulator = 0;
  std::int16_t radius = 0;
  do {
    circle(350, 200, radius);
    tone_accumulator += radius;
    if (tone_accumulator > 720) tone_accumulator = 0;
    tone_on(tone_accumulator);
    radius += 6;
  } while (radius != 444);

  tone_on(100);
  cleardevice();
  pause_ms(100);
  tone_off();
}
