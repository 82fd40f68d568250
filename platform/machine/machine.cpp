#include "machine/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "machine/device.h"

namespace platform {

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

void screen_changed() {
  Machine& m = machine();
  if (m.screen_watcher) m.screen_watcher();
  if (Device* device = m.device) device->screen_changed();
}

void raise_break() {
  Machine& m = machine();
  m.break_seen.store(true);
  m.break_requested.store(true);
  wake_blocked_waits();
}

void wake_blocked_waits() {
  const Machine& m = machine();
  if (m.wake_write_fd >= 0) {
    const int saved_errno = errno;
    const char byte = 1;
    // A full pipe has a wake-up in it already.
    [[maybe_unused]] const ssize_t written = write(m.wake_write_fd, &byte, 1);
    errno = saved_errno;
  }
}

void end_by_device(int code, const char* reason) {
  Machine& m = machine();
  m.device_end_reason = reason;
  m.device_end_code = code;
}

void open_break_wake_up() {
  Machine& m = machine();
#ifndef __EMSCRIPTEN__
  // The browser has no signals: its page wakes the program's waits itself.
  if (m.wake_read_fd >= 0) return;
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  m.wake_read_fd = ends[0];
  m.wake_write_fd = ends[1];
#else
  (void)m;
#endif
}

}  // namespace platform
