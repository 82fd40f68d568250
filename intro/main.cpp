// klopfintro: graphics start-up, title animation, back to the text screen,
// the Laufschrift and its closing lines.
#include "laufschrift.h"
#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "start_up.h"
#include "title_animation.h"

int main(int argc, char** argv) {
  start_platform(argc, argv);
  start_intro_graphics();
  title_animation();
  closegraph();
  run_laufschrift();
  exit_program(0);
}
