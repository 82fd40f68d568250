#include "console/exit_handlers.h"

#include <unistd.h>

#include <cstdio>

#include "console/text_output.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "recording/call_trace.h"

namespace platform {
namespace {

ExitHandler current_handler = nullptr;
bool ending = false;
bool device_finished = false;
void (*end_note)() = nullptr;

}  // namespace

ExitHandler installed_exit_handler() { return current_handler; }
void install_exit_handler(ExitHandler handler) { current_handler = handler; }
bool program_ending() { return ending; }
void set_end_note(void (*note)()) { end_note = note; }

void end_program(int code) {
  ending = true;
  TraceLine::record_unfinished();
  while (ExitHandler handler = current_handler) {
    current_handler = nullptr;
    handler();
  }
  if (!device_finished) {
    device_finished = true;
    if (Device* device = machine().device) device->finish(code);
    std::fflush(stdout);
    if (end_note) end_note();
  }
  std::fflush(nullptr);
  // Static objects are left alone: the device may still have threads running.
  _exit(code & 0xFF);
}

void act_on_break() {
  Machine& m = machine();
  if (!m.break_requested.load() || ending) return;
  m.break_requested.store(false);
  m.keys.clear();
  output_text("^C");
  output_line_end();
  screen_changed();
  end_program(255);
}

}  // namespace platform
