// Start-up of the platform: the command line, the device and the adapter
// from the environment, and the hooks that make every end of the program run
// the exit handlers and finish the device.
#include <string>

#include "console/command_line.h"
#include "graphics/graphics_hooks.h"
#include "machine/machine.h"
#include "machine/program_identity.h"
#include "platform/console.h"
#include "start/device_choice.h"
#include "start/end_notes.h"
#include "start/process_ends.h"
#include "start/program_help.h"
#include "text_mirror/speech_output.h"
#include "text_mirror/text_mirror.h"
#include "text_mirror/transcript.h"

void start_platform(int argc, char** argv) {
  static bool started = false;
  if (started) return;
  started = true;

  if (argc > 0) platform::set_program_name(argv[0]);
  // Before anything else: a user asking for help wants no window.
  platform::answer_help_or_version(argc, argv);
  platform::set_command_line(argc, argv);

  // Before the device takes the terminal or opens a window: a signal that
  // comes while it does must still end the program through the device.
  platform::install_process_end_hooks();
  platform::watch_graphics_texts(&platform::text_mirror());

  platform::Machine& machine = platform::machine();
  machine.adapter = platform::chosen_adapter();
  platform::check_window_scaling();
  // The device lives to the very end of the process, after the exit handlers.
  std::string no_graphics_advice;
  machine.device = platform::open_chosen_device(&no_graphics_advice).release();
  const platform::DeviceAbilities abilities = machine.device->abilities();
  machine.recorder = abilities.recorder;
  platform::start_transcript();
  platform::start_speech(machine.device->name());
  platform::install_end_notes(abilities.graphics ? std::string() : no_graphics_advice);
}
