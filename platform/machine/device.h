#pragma once
// The device contract: what shows the emulated PC and brings in keys, time
// and sound. A new device is written from this page alone.
//
// The machine (machine.h) holds the PC's state: the text screen, the graphics
// framebuffer and which of the two is showing, the key queue, the speaker's
// frequency and the break flag. The console and the graphics layer change
// that state and then tell the device through the calls below; the device
// shows it, and feeds the key queue and the break flag.
//
// Life of a device:
//  1. Opened once at start-up by its entry in devices/device_list.h. Opening
//     either succeeds or gives a reason; nothing is shown before it succeeds.
//  2. abilities() is asked once, right after opening.
//  3. The program runs: every other call comes from the program's thread,
//     in any order, as the program works.
//  4. finish() is called exactly once, after the exit handlers have run, on
//     every end of the program (a normal end, a break, a fault). The process
//     then ends without destroying the device.
//
// Blocking: wait_for_input() and pause() block; idle() blocks for about a
// frame at most; screen_changed() may wait for its frame slot (a real-time
// device shows at most 60 frames a second); nothing else may block. Every
// wait ends early when the break flag is set (a device or a signal handler
// sets it), so that a break is acted on at once. No call may busy-wait.
//
// Keys: a device pushes PC key codes into machine().keys, in the order they
// were struck: a character as one code, an extended key as 0 and its scan
// code (KeyQueue::push_extended). Ctrl+Break is never a key: it sets
// machine().break_requested. A device must not drop keys while the queue has
// room.
#include <cstdint>
#include <string_view>

#include "platform/pc_types.h"

namespace platform {

class CallRecorder;

// What a device can do, said once.
struct DeviceAbilities {
  // Shows the graphics screen. Without it, adapter detection finds no
  // graphics hardware whatever adapter is chosen.
  bool graphics = false;
  // Receives every call the program makes to the platform; null: none is recorded.
  CallRecorder* recorder = nullptr;
};

class Device {
 public:
  virtual ~Device() = default;

  // As KLOPF_DISPLAY names it.
  virtual std::string_view name() const = 0;
  virtual DeviceAbilities abilities() = 0;

  // Something visible changed: text screen, cursor, framebuffer, mode or
  // palette. Show it (paced: see above); it may reach the display at the
  // program's next call, not later. A change that leaves the picture as it
  // was may cost nothing.
  virtual void screen_changed() = 0;
  // Moves input that has arrived into the key queue (or raises the break)
  // without blocking.
  virtual void poll_input() = 0;
  // Blocks until a key is queued or the break flag is set.
  virtual void wait_for_input() = 0;
  // The program polled for a key again without a pause between and found
  // none: sleep until input may have come (about a frame at most), without
  // spinning. The headless device moves its virtual time on instead.
  virtual void idle() = 0;
  // Blocks for `milliseconds` (never less), taking keys struck meanwhile
  // into the queue; ends early on a break. 0 is never asked for.
  virtual void pause(std::uint32_t milliseconds) = 0;
  // Milliseconds since the program started (virtual on the headless device).
  virtual std::uint64_t elapsed_ms() = 0;
  // The time of day.
  virtual ClockTime wall_clock() = 0;
  // The speaker's frequency in Hz; 0 is silence. Called only on a change.
  virtual void set_tone(int frequency) = 0;

  // The program ends with `exit_code`: give back what was taken (terminal
  // modes, windows), print the final text screen where the device says so,
  // write what is recorded. Called once; must not act on a break. Gives the
  // code the process ends with: `exit_code`, or another when the device lost
  // what it had to keep (a record that could not be written).
  virtual int finish(int exit_code) = 0;
};

}  // namespace platform
