// The real-time devices' pacing: frames keep a cadence of 60 a second, and
// sleeps never end before their deadline, also once they have learned how
// late this machine wakes a sleeper; a signal cuts a sleep short only when
// asked.
#include "devices/frame_pacer.h"

#include <signal.h>

#include <chrono>
#include <sys/time.h>

#include <gtest/gtest.h>

#include "devices/real_clock.h"

namespace {

using platform::FramePacer;
using platform::RealClock;
using namespace std::chrono_literals;

TEST(FramePacer, KeepsTheCadenceAndNeverMakesALateFrameWait) {
  FramePacer pacer;
  const RealClock::time_point start = RealClock::now();
  EXPECT_EQ(pacer.slot_for(start), start);  // the first frame at once
  pacer.presented(start);
  const RealClock::time_point next = start + FramePacer::frame_interval;
  EXPECT_EQ(pacer.slot_for(start + 1ms), next);
  pacer.presented(next);
  // Slots count from the slot, not from when the frame went out.
  EXPECT_EQ(pacer.slot_for(next + 3ms), next + FramePacer::frame_interval);
  const RealClock::time_point late = next + 5 * FramePacer::frame_interval;
  EXPECT_EQ(pacer.slot_for(late), late);
}

TEST(Sleeps, NeverEndBeforeTheirDeadline) {
  platform::tighten_timer_slack();
  // Long enough for the learned wake-up latency to settle, then short ones
  // that end within it.
  for (const RealClock::duration length :
       {RealClock::duration(3ms), RealClock::duration(300us), RealClock::duration(40us), RealClock::duration(0us)}) {
    for (int i = 0; i < 25; ++i) {
      const RealClock::time_point deadline = RealClock::now() + length;
      EXPECT_TRUE(platform::sleep_until(deadline));
      ASSERT_GE(RealClock::now(), deadline) << "a sleep of " << length.count() << " ns ended early";
    }
  }
  const RealClock::time_point past = RealClock::now() - 1s;
  EXPECT_TRUE(platform::sleep_until(past));
}

void on_alarm(int) {}

// A signal 20 ms into a sleep of 400 ms.
class SignalDuringSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigaction(SIGALRM, &action, &previous_);
    itimerval in_20ms{};
    in_20ms.it_value.tv_usec = 20000;
    setitimer(ITIMER_REAL, &in_20ms, nullptr);
  }
  void TearDown() override {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  struct sigaction previous_ {};
};

TEST_F(SignalDuringSleep, EndsTheSleepWhenAsked) {
  const RealClock::time_point deadline = RealClock::now() + 400ms;
  EXPECT_FALSE(platform::sleep_until(deadline, true));
  EXPECT_LT(RealClock::now(), deadline);
}

TEST_F(SignalDuringSleep, IsSleptThroughOtherwise) {
  const RealClock::time_point deadline = RealClock::now() + 400ms;
  EXPECT_TRUE(platform::sleep_until(deadline, false));
  EXPECT_GE(RealClock::now(), deadline);
}

}  // namespace
