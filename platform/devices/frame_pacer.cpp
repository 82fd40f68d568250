#include "devices/frame_pacer.h"

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <sys/prctl.h>

namespace platform {

RealClock::time_point FramePacer::slot_for(RealClock::time_point now) const {
  if (last_slot_ == RealClock::time_point::min()) return now;
  const RealClock::time_point next = last_slot_ + frame_interval;
  return now >= next ? now : next;
}

void tighten_timer_slack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

bool sleep_until(RealClock::time_point deadline, bool stop_on_signal) {
  // steady_clock is CLOCK_MONOTONIC on Linux, so its time points can be
  // handed to the kernel as they are.
  const auto since_epoch = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  timespec until{};
  until.tv_sec = static_cast<time_t>(seconds.count());
  until.tv_nsec =
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  for (;;) {
    const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    if (result == 0) return true;
    if (result != EINTR) return RealClock::now() >= deadline;
    if (stop_on_signal) return false;
  }
}

ClockTime local_clock_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ClockTime{static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
                   static_cast<std::uint16_t>(local.tm_sec), static_cast<std::uint16_t>(now.tv_nsec / 10000000)};
}

}  // namespace platform
