#pragma once
// Real-time pacing for the devices that show the machine to a person: frames
// at most once per 1/60 s, each change in a frame of its own, and sleeps that
// end on time (never early, late by a few microseconds at most).
#include <chrono>

#include "platform/pc_types.h"

namespace platform {

using RealClock = std::chrono::steady_clock;

class FramePacer {
 public:
  static constexpr RealClock::duration frame_interval =
      std::chrono::duration_cast<RealClock::duration>(std::chrono::duration<double>(1.0 / 60.0));

  // When a frame asked for at `now` may be presented: at once when the last
  // frame is at least one interval old, else at the next frame slot.
  RealClock::time_point slot_for(RealClock::time_point now) const;
  // A frame was presented in the slot slot_for() gave. Slots keep their
  // cadence, so a burst of frames runs at exactly 60 per second.
  void presented(RealClock::time_point slot) { last_slot_ = slot; }

 private:
  RealClock::time_point last_slot_ = RealClock::time_point::min();
};

// Lets the calling thread's sleeps end within microseconds of their time
// (Linux otherwise allows a timer 50 us of slack).
void tighten_timer_slack();
// Sleeps until `deadline` without waking early, and ends within microseconds
// of it: the last stretch, as long as a wake-up takes here (at most 0.2 ms),
// is spent watching the clock. False when a signal cut the sleep short and
// `stop_on_signal` asked for that.
bool sleep_until(RealClock::time_point deadline, bool stop_on_signal = false);

// The local time of day, to the hundredth of a second.
ClockTime local_clock_time();

}  // namespace platform
