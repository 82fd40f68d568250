#pragma once
// Real-time pacing for the devices that show the machine to a person: frames
// at most once per 1/60 s, each change in a frame of its own.
#include <chrono>

#include "devices/real_clock.h"

namespace platform {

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

}  // namespace platform
