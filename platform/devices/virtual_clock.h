#pragma once
// The clock the real-time core counts on when a test drives a window or a
// terminal: it moves only while the program waits, and only as far as the
// test lets it, so that keys come at exact times and no test waits real
// seconds for a pause or a frame.
//
// The test opens a socket for the program and names its descriptor in
// KLOPF_VIRTUAL_CLOCK; nothing is read unless that is set. The test writes
// lines "advance N ms": the clock may move N ms further. Whenever the
// program must wait for the test (its next deadline lies beyond what the
// test allowed), it says where it is: "at T ms, K keys", its time since the
// start and the keys it has taken into the key queue so far, once for each
// change of either. A bad line, or the test closing its end, ends the program
// with a clear message.
#include <cstdint>
#include <optional>
#include <string>

#include "devices/real_clock.h"
#include "platform/pc_types.h"

namespace platform {

inline constexpr const char* virtual_clock_variable = "KLOPF_VIRTUAL_CLOCK";

class VirtualClock {
 public:
  // The clock KLOPF_VIRTUAL_CLOCK names; nothing when it is unset. A value
  // that is no open socket: nothing, with the reason in `why_not`.
  static std::optional<VirtualClock> from_environment(std::string* why_not);

  // The clock's time: starts at time_point() and moves in whole steps of the
  // waits, never by itself.
  RealClock::time_point now() const { return now_; }
  // The socket, for the waits to watch: a line there may end a wait.
  int channel() const { return channel_; }

  // Reads the lines that have come, without blocking. False once the
  // channel has failed (a bad line, the test's end closed): fault() says why.
  bool take_lines();
  // Moves the clock to `deadline` when the test has allowed that far, and
  // says true; else to as far as allowed, and false.
  bool move_to(RealClock::time_point deadline);
  // The program waits for the test, with `keys` keys taken so far: says so
  // when that differs from what it said last.
  void tell_waiting(std::uint64_t keys);
  const char* fault() const { return fault_.c_str(); }
  // The time of day: the clock starts at noon, as the headless device's does.
  ClockTime time_of_day() const;

 private:
  explicit VirtualClock(int channel) : channel_(channel) {}
  bool fail(const std::string& why);

  int channel_;
  RealClock::time_point now_{};
  RealClock::time_point allowed_{};
  std::string pending_;  // a line not yet whole
  std::string fault_;
  bool told_ = false;
  RealClock::time_point told_time_{};
  std::uint64_t told_keys_ = 0;
};

}  // namespace platform
