// Start-up of the platform: the command line, the device and the adapter
// from the environment, and the hooks that make every end of the program run
// the exit handlers and finish the device.
#include "console/command_line.h"
#include "machine/machine.h"
#include "platform/console.h"
#include "start/device_choice.h"
#include "start/process_ends.h"
#include "start/program_identity.h"

void start_platform(int argc, char** argv) {
  static bool started = false;
  if (started) return;
  started = true;

  if (argc > 0) platform::set_program_name(argv[0]);
  platform::set_command_line(argc, argv);

  // Before the device takes the terminal or opens a window: a signal that
  // comes while it does must still end the program through the device.
  platform::install_process_end_hooks();

  platform::Machine& machine = platform::machine();
  machine.adapter = platform::chosen_adapter();
  // The device lives to the very end of the process, after the exit handlers.
  machine.device = platform::open_chosen_device().release();
  machine.recorder = machine.device->abilities().recorder;
}
