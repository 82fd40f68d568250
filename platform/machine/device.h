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
//  2. abilities() is asked right after opening, and again at each search
//     for graphics hardware: it gives the same answer every time.
//  3. The program runs: every other call comes from the program's thread,
//     in any order, as the program works.
//  4. finish() is called exactly once, after the exit handlers have run, on
//     every end of the program (a normal end, a break, a fault). The process
//     then ends without destroying the device.
//
// Blocking: wait_for_input() and pause() block; idle() blocks until input
// or until something is due (see below); screen_changed() may wait for its
// frame slot (a real-time device shows at most 60 frames a second); nothing
// else may block. Every wait ends at once when the break is raised: by the
// device, or by a signal handler (raise_break() in machine.h), which also
// writes to machine().wake_read_fd's pipe; a wait blocked on input watches
// that pipe too. A device's write that cannot go on gives up once
// machine().break_seen is set, so that a stalled display cannot hold an
// ending program.
//
// Real-time devices (window, terminal, web page) get all of the above from
// devices/realtime_core.h, once:
//  - A polling program (idle() after idle() with no other call between)
//    sleeps 16 ms at first, so that a loop that polls and draws still makes
//    the frame rate; from the third poll in a row it blocks on its input
//    without a timeout while nothing is due. Due are: a frame waiting for
//    its slot, the cursor's blink in text mode (the window), the end of a
//    half-typed key sequence (the terminal), the speaker's rest 250 ms after
//    the last tone (the window). A program waiting in a graphics menu thus
//    costs no wake-up at all.
//  - A frame slot is waited for in one wait for input that ends at the slot
//    or within a wake-up after it, never before.
//  - One precise tail: a pause, which must end at its time, on a port whose
//    event wait ends within a wake-up of its time (precise_event_wait: the
//    window on X11, the template) waits for input until the learned
//    wake-up latency before its end, at most 0.2 ms, and watches the clock
//    for that stretch: one wake-up. Elsewhere it watches for input until
//    2 ms before its end and sleeps the rest on the clock, without input
//    (sleep_until in devices/real_clock.h, which watches the clock for the
//    last stretch in the same way). That watch is the only spinning, at
//    most 0.2 ms a pause; nothing else busy-waits.
//  - A frame whose slot has come is drawn at the drawing call and sent at
//    the program's next call (or at once when it waited for its slot), so a
//    pause after a drawing call begins at once.
//  - The blank screens before the program's first picture (the device's
//    open, a mode just set: one colour all over) are not sent when the
//    program replaces them before its next call: the display opens with the
//    first picture the program draws.
//  - One clock for all of it (RealtimeCore::now()): pauses, frame slots,
//    blinks, key sequences, the speaker's rest, elapsed_ms and wall_clock.
//    It is the real clock, or for tests the virtual one that
//    KLOPF_VIRTUAL_CLOCK names (devices/virtual_clock.h): that moves only
//    while the program waits and only as far as the test lets it, so a
//    wait whose time has not been allowed blocks on the port's input and
//    the test's socket, and no wait has a precise tail to spin.
//
// Keys: a device pushes PC key codes into machine().keys, in the order they
// were struck: a character as one code, an extended key as 0 and its scan
// code (KeyQueue::push_extended). Ctrl+Break is never a key: it is the break
// (raise_break()). A device must not drop keys while the queue has room.
//
// Ends: a device never ends the program itself. One that cannot go on (a
// headless script that ran out) says so with end_by_device() and returns;
// the console ends the program at its next look, as on a break. finish()
// gives the code the process ends with.
#include <cstdint>
#include <string_view>

#include "platform/pc_types.h"

namespace platform {

class CallRecorder;

// What a device can do: the same every time it is asked.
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
  // none: sleep until input may have come, without spinning (a real-time
  // device: see above). The headless device moves its virtual time on
  // instead.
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

// The process's code when a record (or the transcript) could not be written
// whole: the run's results cannot be trusted, whatever the program's own end.
inline constexpr int record_lost_exit_code = 4;

}  // namespace platform
