#pragma once
// The state of the emulated PC that the console, the graphics layer and the
// device share for the whole run: the PC's memory, as it were. The device
// that shows it follows machine/device.h.
#include <atomic>
#include <cstdint>

#include "machine/framebuffer.h"
#include "machine/key_queue.h"
#include "machine/text_screen.h"
#include "platform/pc_types.h"

namespace platform {

class CallRecorder;
class Device;

struct Machine {
  TextScreen text;
  Framebuffer framebuffer;
  bool graphics_mode = false;
  KeyQueue keys;
  int tone = 0;  // Hz; 0 is silence
  // The emulated adapter as a driver number (CGA..PC3270), 0 for none.
  std::int16_t adapter = VGA;
  // Set by a device or a signal handler; acted on by the console.
  std::atomic<bool> break_requested{false};
  // How the program's last search for graphics hardware (detectgraph or
  // initgraph) ended: 0 or a graphics error code. Read for the notes on
  // standard error at the program's end.
  std::int16_t graphics_start_result = 0;
  Device* device = nullptr;
  CallRecorder* recorder = nullptr;  // from the device's abilities, at start-up
};

Machine& machine();

}  // namespace platform

namespace platform {

// Tells the device that what the screen shows has changed.
void screen_changed();

}  // namespace platform
