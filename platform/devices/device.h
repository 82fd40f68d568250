#pragma once
// What shows the emulated PC and brings in keys, time and sound. The device is
// chosen once at start-up; the console and the graphics layer talk only to
// this interface and to the machine state.
#include <cstdint>
#include <string_view>

#include "platform/pc_types.h"

namespace platform {

class Device {
 public:
  virtual ~Device() = default;

  virtual std::string_view name() const = 0;
  // False on devices without graphics hardware: detection then finds none.
  virtual bool graphics_available() const = 0;

  // Something visible changed: text screen, framebuffer, mode or palette.
  virtual void screen_changed() = 0;
  // Moves waiting input into the key queue (or raises the break) without blocking.
  virtual void poll_input() = 0;
  // Blocks until a key is queued or a break is pending.
  virtual void wait_for_input() = 0;
  // The program polled for a key again without a pause and found none:
  // sleep until input may have come, without spinning.
  virtual void idle() = 0;
  // The program took a key from the queue.
  virtual void key_taken() {}

  virtual void pause(std::uint32_t milliseconds) = 0;
  // Milliseconds since the program started (virtual on the headless device).
  virtual std::uint64_t elapsed_ms() = 0;
  virtual ClockTime wall_clock() = 0;
  // 0 is silence.
  virtual void set_tone(int frequency) = 0;

  // The program ends: restore what was changed, print the final text screen,
  // write what is recorded. Called once, after the exit handlers.
  virtual void finish(int exit_code) = 0;
};

}  // namespace platform
