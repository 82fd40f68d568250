#pragma once
// The real-time core of the devices that show the machine to a person (the
// window, the terminal, the web page): the clock (real, or virtual for tests:
// devices/virtual_clock.h), frame slots and pacing, the one wait loop and its
// idle policy, and the figures a benchmark observes.
// It implements the device calls of machine/device.h once; a port derives
// from it and does only what is its own: take its input, wait on its events,
// present a frame, set the tone, finish. A new port starts from
// devices/template/template_device.cpp.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "devices/frame_pacer.h"
#include "devices/real_clock.h"
#include "devices/timing_observer.h"
#include "devices/virtual_clock.h"
#include "machine/device.h"
#include "machine/machine.h"

namespace platform {

class RealtimeCore : public Device {
 public:
  // What a wait is waiting for. A break always ends it.
  struct WaitFor {
    bool key = false;  // a key queued ends the wait
    // The program waits (a pause, a key): the port may change the screen
    // meanwhile (a cursor blink, a redraw after a resize). False while a
    // frame waits for its slot.
    bool program_waits = false;
    // Ends within microseconds of the deadline (a pause); otherwise at it or
    // within a wake-up after it. Never before.
    bool exact_end = false;
    // Only a look for input, no wait: the port need not do what time brings
    // (a blink), which would only hold up the answer to a key.
    bool only_look = false;
  };

  // The last stretch of a wait that must end exactly is slept on the clock
  // (sleep_until), without watching for events: a port's event wait may end
  // up to this late.
  static constexpr RealClock::duration precise_tail = std::chrono::microseconds(2000);
  // Where the port's event wait ends within a wake-up of its time, a wait
  // that must end exactly waits for events until this much before its end
  // at most (as long as such a wake-up takes, learned), and watches the
  // clock for the rest: one wake-up, no sleep on the clock after it.
  static constexpr RealClock::duration longest_clock_watch = std::chrono::microseconds(200);
  // A polling program that has shown no sign of doing anything else yet
  // sleeps this long when no key comes: a frame's time, so that a loop that
  // polls and draws still reaches the frame rate.
  static constexpr RealClock::duration idle_wait = std::chrono::milliseconds(16);
  // After this many polls in a row with no other call between, the program
  // does nothing but poll (`while (!key_pressed()) {}`): it then sleeps until
  // input comes or something is due, without a timeout.
  static constexpr int polls_before_deep_idle = 2;

  // How a port tells the console that it cannot go on (machine.h's
  // end_by_device, or the window host's).
  using DeviceEnd = void (*)(int code, const char* reason);
  // The program's end when the virtual clock's channel fails.
  static constexpr int clock_fault_exit_code = 3;

  // Without `end_by_device` the port offers no virtual clock.
  RealtimeCore(const Machine& machine, TimingObserver* observer, DeviceEnd end_by_device = nullptr)
      : machine_(machine), observer_(observer), end_by_device_(end_by_device) {}

  // The device calls, the same for every port.
  void screen_changed() final;
  void poll_input() final;
  void wait_for_input() final;
  void idle() final;
  void pause(std::uint32_t milliseconds) final;
  std::uint64_t elapsed_ms() final;
  ClockTime wall_clock() final;
  void set_tone(int frequency) final;

 protected:
  // ---- What a port does ----
  // Moves input that has arrived into the key queue (or raises the break),
  // without blocking.
  virtual void take_input() = 0;
  // Blocks until input may have come, or until `until` (time_point::max():
  // no limit). Must end when the break is raised from a signal handler
  // (wait_readable() does that); may end early.
  virtual void wait_for_events(RealClock::time_point until) = 0;
  // True when wait_for_events ends within a wake-up of `until` (a ppoll on
  // a descriptor), never an interval's rounding later.
  virtual bool precise_event_wait() const { return false; }
  // The display has gone (the window system lost): every wait ends at once,
  // as the break that comes with it ends the program.
  virtual bool display_gone() const { return false; }
  // Does what is due at `now` (a cursor blink, a key sequence that timed
  // out, the speaker's rest) and says when the next thing is due
  // (time_point::max(): nothing).
  virtual RealClock::time_point tend(RealClock::time_point now, const WaitFor& what) {
    (void)now;
    (void)what;
    return RealClock::time_point::max();
  }
  // The program changed the screen: true when the picture shown differs
  // and needs a frame. A port that shows the change at once, unpaced, does
  // so here and says false.
  virtual bool frame_needed() = 0;
  // Draws the machine's screen as it is now as the frame of its slot;
  // `paced`: the frame waited for its slot.
  virtual void draw_frame(bool paced) = 0;
  // The speaker's frequency in Hz, 0 for silence; on a change only.
  virtual void play_tone(int frequency) = 0;
  // A pause that asked for `milliseconds` ended at `now` (not by a break),
  // `late` after its time: for a port's figures.
  virtual void pause_ended(RealClock::duration late, std::uint32_t milliseconds) {
    (void)late;
    (void)milliseconds;
  }
  // Hands the frame drawn to the display: at once after a paced frame,
  // otherwise at the program's next call, so that a pause that follows a
  // drawing call begins at once and the frame goes while it runs.
  virtual void send_frame() {}

  // ---- What the core offers a port ----
  // Blocks until `fd` is readable (-1: no fd), the break is raised by a
  // signal, or `until` (on the real clock); true when `fd` is readable.
  bool wait_readable(int fd, RealClock::time_point until) const;
  // A key was queued: its time, for the key-to-frame figure.
  void key_arrived();
  // True once a break has been raised: the program is ending, and a port's
  // write that cannot go on gives up.
  bool ending_by_break() const { return machine_.break_seen.load(); }
  RealClock::time_point started() const { return start_; }
  TimingObserver* observer() const { return observer_; }
  // Starts the clock at the port's open: the real one, or the virtual one
  // that KLOPF_VIRTUAL_CLOCK names. False, with the reason, when that names
  // no socket.
  bool start_clock(std::string* why_not);
  // The time on the core's clock: everything the port times for the program
  // (blinks, key sequences, the speaker's rest) counts on it.
  RealClock::time_point now() const { return virtual_clock_ ? virtual_clock_->now() : RealClock::now(); }
  // The port drew the machine's screen as it is, outside a frame slot (the
  // blank screen at its open): sent as a waiting frame is, unless the
  // program replaces it first.
  void screen_drawn() { note_frame_drawn(); }
  // The waits, for a port's own use (a detection that waits for answers).
  void wait_until(RealClock::time_point deadline, WaitFor what);

 private:
  // Sends a frame drawn earlier, with the figures it answers.
  void send_waiting_frame();
  // A call that is no bare poll: the program does something else.
  void program_active() { bare_polls_ = 0; }
  void note_frame_drawn();
  // One step of a wait on the virtual clock: moves it to `until` when the
  // test allows, else waits for the test or the port's events. False when
  // the channel failed: the program is told to end.
  bool wait_on_virtual_clock(RealClock::time_point until);
  // The last stretch of a wait that must end exactly at `deadline`, on a
  // port whose event wait is precise.
  void wait_precisely(RealClock::time_point deadline);

  const Machine& machine_;
  TimingObserver* observer_;
  DeviceEnd end_by_device_;
  std::optional<VirtualClock> virtual_clock_;
  bool waiting_for_test_ = false;
  RealClock::time_point start_ = RealClock::now();
  FramePacer pacer_;
  int bare_polls_ = 0;
  // How late the port's event wait ends after its time, a running mean.
  RealClock::duration event_wake_up_latency_ = RealClock::duration::zero();
  bool frame_waiting_ = false;
  // The frame waiting shows one colour all over (a blank screen, a mode
  // just set); nothing has been sent yet.
  bool waiting_frame_blank_ = false;
  bool sent_any_ = false;
  // The first key not yet answered by a frame.
  bool key_waiting_for_frame_ = false;
  RealClock::time_point key_time_;
};

}  // namespace platform
