#include "devices/real_clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sys/prctl.h>

namespace platform {

void tighten_timer_slack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

namespace {

// How late the kernel wakes a sleeper on this machine, learned from the
// sleeps so far (a running mean, in nanoseconds): a sleep ends that much
// early and watches the clock for the rest, so that it ends within
// microseconds of its deadline instead of a wake-up's latency after it.
std::atomic<std::int64_t> wake_up_latency_ns{0};
// Never watches the clock longer than this, however slow the wake-ups.
constexpr std::int64_t longest_watch_ns = 200'000;
// Each sleep moves the mean by this fraction of its difference.
constexpr std::int64_t latency_weight = 8;

void learn_wake_up_latency(RealClock::duration late) {
  const std::int64_t observed = std::chrono::duration_cast<std::chrono::nanoseconds>(late).count();
  const std::int64_t mean = wake_up_latency_ns.load(std::memory_order_relaxed);
  wake_up_latency_ns.store(std::clamp<std::int64_t>(mean + (observed - mean) / latency_weight, 0, longest_watch_ns),
                           std::memory_order_relaxed);
}

timespec as_timespec(RealClock::time_point at) {
  // steady_clock is CLOCK_MONOTONIC on Linux, so its time points can be
  // handed to the kernel as they are.
  const auto since_epoch = at.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  timespec until{};
  until.tv_sec = static_cast<time_t>(seconds.count());
  until.tv_nsec =
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  return until;
}

}  // namespace

bool sleep_until(RealClock::time_point deadline, bool stop_on_signal) {
  const RealClock::time_point wake =
      deadline - std::chrono::nanoseconds(wake_up_latency_ns.load(std::memory_order_relaxed));
  if (RealClock::now() < wake) {
#ifdef __EMSCRIPTEN__
    // The browser's runtime takes every sleep as a length, TIMER_ABSTIME or not.
    const timespec until = as_timespec(RealClock::time_point() + (wake - RealClock::now()));
    constexpr int flags = 0;
#else
    const timespec until = as_timespec(wake);
    constexpr int flags = TIMER_ABSTIME;
#endif
    for (;;) {
      const int result = clock_nanosleep(CLOCK_MONOTONIC, flags, &until, nullptr);
      if (result == 0) break;
      if (result != EINTR) return RealClock::now() >= deadline;
      if (stop_on_signal) return false;
    }
    learn_wake_up_latency(RealClock::now() - wake);
  }
  // The last stretch, as long as a wake-up takes at most.
  while (RealClock::now() < deadline) {
  }
  return true;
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
