#include "devices/frame_pacer.h"

namespace platform {

RealClock::time_point FramePacer::slot_for(RealClock::time_point now) const {
  if (last_slot_ == RealClock::time_point::min()) return now;
  const RealClock::time_point next = last_slot_ + frame_interval;
  return now >= next ? now : next;
}

}  // namespace platform
