#include "devices/realtime_core.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#ifndef __EMSCRIPTEN__
#include <poll.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

double ms_between(RealClock::time_point from, RealClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One colour all over, the text cursor aside: a screen that shows nothing yet.
bool shows_one_colour(const Machine& machine) {
  if (machine.graphics_mode) {
    const Framebuffer& screen = machine.framebuffer;
    const std::uint8_t* first = screen.pixels;
    const std::uint8_t* end = first + screen.pixel_count();
    return std::all_of(first, end, [&](std::uint8_t pixel) { return pixel == *first; });
  }
  const TextScreen& text = machine.text;
  const int background = text.cells[0][0].attribute >> 4;
  for (const auto& row : text.cells) {
    for (const TextCell& cell : row) {
      const bool blank = cell.character == 0 || cell.character == ' ' || cell.character == 0xFF;
      if (!blank || cell.attribute >> 4 != background) return false;
    }
  }
  return true;
}

}  // namespace

bool RealtimeCore::start_clock(std::string* why_not) {
  virtual_clock_ = VirtualClock::from_environment(why_not);
  if (!virtual_clock_ && std::getenv(virtual_clock_variable)) return false;
  if (virtual_clock_ && !end_by_device_) {
    if (why_not) *why_not = std::string("this display has no virtual clock (") + virtual_clock_variable + ")";
    return false;
  }
  start_ = now();
  return true;
}

bool RealtimeCore::wait_on_virtual_clock(RealClock::time_point until) {
  VirtualClock& clock = *virtual_clock_;
  if (!clock.take_lines()) {
    end_by_device_(clock_fault_exit_code, clock.fault());
    return false;
  }
  if (clock.move_to(until)) return true;
  // Every key ever queued: those taken and those waiting.
  clock.tell_waiting(machine_.keys.taken_total() + machine_.keys.size());
  // The port's wait watches the channel too (wait_readable), here only: a
  // port's own wait (a terminal's answers) would wake for every line.
  waiting_for_test_ = true;
  wait_for_events(RealClock::time_point::max());
  waiting_for_test_ = false;
  return true;
}

void RealtimeCore::wait_until(RealClock::time_point deadline, WaitFor what) {
  for (;;) {
    take_input();
    if (machine_.break_requested.load() || display_gone()) return;
    if (what.key && !machine_.keys.empty()) return;
    const RealClock::time_point now = this->now();
    if (now >= deadline) return;
    RealClock::time_point until = std::min(deadline, tend(now, what));
    // What the port did there (a redraw that read input while the terminal
    // made room for it) may have brought a key or the break.
    if (machine_.break_requested.load() || display_gone()) return;
    if (what.key && !machine_.keys.empty()) return;
    if (virtual_clock_) {
      if (!wait_on_virtual_clock(until)) return;
      continue;
    }
    if (what.exact_end && until == deadline && precise_event_wait()) {
      wait_precisely(deadline);
      continue;
    }
    if (what.exact_end && until == deadline) {
      if (deadline - now <= precise_tail) {
        sleep_until(deadline, true);
        continue;
      }
      until = deadline - precise_tail;
    }
    if (until > now) wait_for_events(until);
  }
}

void RealtimeCore::wait_precisely(RealClock::time_point deadline) {
  // Each wait moves the mean by this fraction of its difference.
  constexpr int latency_weight = 8;
  const RealClock::time_point wake = deadline - event_wake_up_latency_;
  if (RealClock::now() < wake) {
    wait_for_events(wake);
    const RealClock::time_point now = RealClock::now();
    // Only a wait that ran out tells how late a wake-up comes.
    if (now < wake) return;
    event_wake_up_latency_ =
        std::clamp<RealClock::duration>(event_wake_up_latency_ + (now - wake - event_wake_up_latency_) / latency_weight,
                                        RealClock::duration::zero(), longest_clock_watch);
  }
  while (RealClock::now() < deadline) {
  }
}

bool RealtimeCore::wait_readable(int fd, RealClock::time_point until) const {
#ifdef __EMSCRIPTEN__
  (void)fd;
  (void)until;
  return false;
#else
  const int wake_fd = machine_.wake_read_fd;
  // A line from the test on the virtual clock's channel ends the wait too.
  const int clock_fd = waiting_for_test_ ? virtual_clock_->channel() : -1;
  pollfd watched[3] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}, {clock_fd, POLLIN, 0}};
  timespec timeout{};
  const timespec* limit = nullptr;
  if (until != RealClock::time_point::max()) {
    const auto left = std::max<RealClock::duration>(until - RealClock::now(), RealClock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    limit = &timeout;
  }
  // A negative fd is not watched: poll() leaves it alone.
  if (ppoll(watched, 3, limit, nullptr) <= 0) return false;
  if (watched[1].revents & POLLIN) {
    // Taken out, so that the next wait blocks again; the break itself
    // stays raised until the console acts on it.
    char bytes[64];
    while (read(wake_fd, bytes, sizeof bytes) > 0) {
    }
  }
  return (watched[0].revents & POLLIN) != 0;
#endif
}

void RealtimeCore::key_arrived() {
  if (key_waiting_for_frame_) return;
  key_waiting_for_frame_ = true;
  key_time_ = now();
}

void RealtimeCore::note_frame_drawn() {
  frame_waiting_ = true;
  waiting_frame_blank_ = !sent_any_ && shows_one_colour(machine_);
}

void RealtimeCore::send_waiting_frame() {
  if (!frame_waiting_) return;
  frame_waiting_ = false;
  sent_any_ = true;
  send_frame();
  if (observer_) observer_->frame_presented();
  if (key_waiting_for_frame_) {
    key_waiting_for_frame_ = false;
    if (observer_) observer_->key_to_frame(ms_between(key_time_, now()));
  }
}

void RealtimeCore::screen_changed() {
  program_active();
  // Each change keeps a frame of its own; but the blank screens before the
  // program's first picture (the device's open, a mode just set) are never
  // seen when replaced at once: the display opens with that picture.
  const bool replacing_blank = frame_waiting_ && waiting_frame_blank_;
  if (!replacing_blank) send_waiting_frame();
  // A call that changed no colour on the screen costs no frame.
  if (!frame_needed()) return;
  const RealClock::time_point now = this->now();
  const RealClock::time_point slot = replacing_blank ? now : pacer_.slot_for(now);
  const bool paced = slot > now;
  if (paced) {
    // A break ends the program: no need to keep the pace. The slot is
    // waited for in one wait on the port's events, which ends at the slot
    // or a wake-up after it: a frame is never early, and the slots keep
    // their cadence however late one is sent.
    if (!machine_.break_requested.load()) wait_until(slot, {});
    // A key that came while the frame waited for its slot is not counted.
    key_waiting_for_frame_ = false;
  }
  draw_frame(paced);
  pacer_.presented(slot);
  note_frame_drawn();
  if (paced) send_waiting_frame();
}

void RealtimeCore::poll_input() {
  send_waiting_frame();
  take_input();
  tend(now(), {.key = true, .program_waits = true, .only_look = true});
}

void RealtimeCore::wait_for_input() {
  program_active();
  send_waiting_frame();
  wait_until(RealClock::time_point::max(), {.key = true, .program_waits = true});
}

void RealtimeCore::idle() {
  send_waiting_frame();
  const bool deep = bare_polls_ >= polls_before_deep_idle;
  if (!deep) ++bare_polls_;
  wait_until(deep ? RealClock::time_point::max() : now() + idle_wait, {.key = true, .program_waits = true});
}

void RealtimeCore::pause(std::uint32_t milliseconds) {
  program_active();
  // Measured from the call: the frame waiting is shown within the pause.
  const RealClock::time_point deadline = now() + std::chrono::milliseconds(milliseconds);
  send_waiting_frame();
  if (milliseconds == 0) return;
  wait_until(deadline, {.program_waits = true, .exact_end = true});
  if (!machine_.break_requested.load()) pause_ended(now() - deadline, milliseconds);
}

void RealtimeCore::set_tone(int frequency) {
  program_active();
  play_tone(frequency);
}

std::uint64_t RealtimeCore::elapsed_ms() {
  program_active();
  const RealClock::time_point now = this->now();
  send_waiting_frame();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count());
}

ClockTime RealtimeCore::wall_clock() {
  program_active();
  send_waiting_frame();
  return virtual_clock_ ? virtual_clock_->time_of_day() : local_clock_time();
}

}  // namespace platform
