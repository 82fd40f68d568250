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
  // Set by a device or a signal handler (raise_break); acted on by the
  // console, which clears it.
  std::atomic<bool> break_requested{false};
  // Set with every break and never cleared: the program is ending, so a
  // device's write or wait that cannot go on gives up at once, also after
  // the console has taken the break.
  std::atomic<bool> break_seen{false};
  // A break raised by a signal handler wakes a device blocked on its input:
  // the handler writes a byte into this pipe, whose read end every blocking
  // wait watches (-1 until the process end hooks open it).
  int wake_read_fd = -1;
  int wake_write_fd = -1;
  // A device that cannot go on (a script that ran out) tells the console
  // with what code the program ends and why (a line for standard error);
  // the console acts on it at its next look, as on a break. -1: none.
  int device_end_code = -1;
  const char* device_end_reason = nullptr;
  // How the program's last search for graphics hardware (detectgraph or
  // initgraph) ended: 0 or a graphics error code. Read for the notes on
  // standard error at the program's end.
  std::int16_t graphics_start_result = 0;
  Device* device = nullptr;
  CallRecorder* recorder = nullptr;  // from the device's abilities, at start-up
  // Looks at the screen before the device hears of a change: the text
  // mirror, while anyone listens to it.
  void (*screen_watcher)() = nullptr;
  // Ends the program at once through its exit handlers, for a library that
  // would otherwise end the process inside a device's call; set at start-up.
  void (*end_at_once)() = nullptr;
};

Machine& machine();

}  // namespace platform

namespace platform {

// Tells the device that what the screen shows has changed.
void screen_changed();

// The break: Ctrl+Break, Ctrl-C, the window closed, a signal. Async-signal-safe.
void raise_break();
// Ends a device's wait blocked on input, so that it looks at what a signal
// handler changed. Async-signal-safe.
void wake_blocked_waits();
// The device cannot go on: the program ends with `code` after the line
// `reason` on standard error, at the console's next look.
void end_by_device(int code, const char* reason);
// Opens the pipe that wakes a blocked wait on a break.
void open_break_wake_up();

}  // namespace platform
