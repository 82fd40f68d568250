#pragma once
// The real clock of the devices that show the machine to a person: the
// monotonic clock their waits count on, sleeps that end on time (never early,
// late by a few microseconds at most), and the time of day.
#include <chrono>

#include "platform/pc_types.h"

namespace platform {

using RealClock = std::chrono::steady_clock;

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
