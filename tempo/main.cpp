// klopfwerk, the tap-tempo meter: graphics start-up, the menu with its
// measuring runs, and the farewell on the text screen.
#include "menu.h"
#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "start_up.h"

int main(int argc, char** argv) {
  start_platform(argc, argv);
  start_graphics();
  panel_drawn = false;
  run_menu();
  // Graphics mode is already left; this only records error -1, never read.
  closegraph();
  say_farewell();
  exit_program(0);
}
