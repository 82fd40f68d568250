#include "start_up.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "platform/short_string.h"

// The handler that was installed before ours, so the chain goes on after it.
static ExitHandler previous_exit_handler = nullptr;

void leave_graphics_at_exit() {
  set_exit_handler(previous_exit_handler);
  closegraph();
}

void start_intro_graphics() {
  DirectVideo = false;
  previous_exit_handler = exit_handler();
  set_exit_handler(leave_graphics_at_exit);

  // Empty: the graphics layer looks in the current directory.
  ShortString driver_path;
  for (;;) {
    std::int16_t driver_request = DETECT;
    std::int16_t mode = 0;
    initgraph(driver_request, mode, driver_path);
    const std::int16_t error_code = graphresult();
    if (error_code == grOk) return;

    write_text("Graphics error: ");
    write_text(grapherrormsg(error_code));
    write_line();
    if (error_code != grFileNotFound) exit_program(1);

    write_line("Enter full path to GFX driver or type <Ctrl-Break> to quit:");
    // The typed line replaces the whole path and is handed on as typed.
    driver_path.clear();
    read_line(driver_path);
    write_line();
  }
}
