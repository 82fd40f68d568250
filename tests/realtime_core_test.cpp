// The real-time core through its template port: keys wake a wait, a break
// raised as a signal handler raises it ends one at once, a polling program
// blocks on its input, frames keep their slots and the blank screens before
// the first picture are not sent. Times are only checked from below (a wait
// never ends before its input came), so that a loaded machine cannot fail
// them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "devices/frame_pacer.h"
#include "devices/template/template_device.h"
#include "devices/timing_observer.h"
#include "machine/machine.h"

namespace {

using platform::machine;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class CountingObserver : public platform::TimingObserver {
 public:
  void key_to_frame(double) override {}
  void tone_to_stream(double) override {}
  void frame_presented() override {
    const int frame = frames++;
    if (frame < kept_times) sent_at[frame] = Clock::now();
  }
  void audio_running() override {}
  std::atomic<int> frames{0};
  static constexpr int kept_times = 16;
  Clock::time_point sent_at[kept_times];
};

// How long the other thread lets the waiting one wait before it acts.
constexpr auto held = milliseconds(200);

class RealtimeCore : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(input_), 0);
    platform::open_break_wake_up();
    reset_machine();
    std::string why_not;
    device_ = platform::open_template_device_on(input_[0], &observer_, &why_not);
    ASSERT_TRUE(device_) << why_not;
  }
  void TearDown() override {
    if (typist_.joinable()) typist_.join();
    reset_machine();
    close(input_[0]);
    if (input_[1] >= 0) close(input_[1]);
  }
  static void reset_machine() {
    machine().keys.clear();
    machine().break_requested = false;
    machine().break_seen = false;
    machine().graphics_mode = false;
    machine().text = platform::TextScreen{};
  }
  // From another thread, after `held`: what a person or a signal does.
  void later(void (*act)(int fd)) {
    const int fd = input_[1];
    typist_ = std::thread([act, fd] {
      std::this_thread::sleep_for(held);
      act(fd);
    });
  }
  static void type_a(int fd) { ASSERT_EQ(write(fd, "a", 1), 1); }
  static void break_as_a_signal(int) { platform::raise_break(); }
  static void fill_screen(std::uint8_t colour) {
    platform::Framebuffer& screen = machine().framebuffer;
    std::fill(screen.pixels, screen.pixels + screen.pixel_count(), colour);
    screen.touch_all_rows();
  }

  int input_[2] = {-1, -1};
  CountingObserver observer_;
  std::unique_ptr<platform::Device> device_;
  std::thread typist_;
};

TEST_F(RealtimeCore, AWaitForAKeyEndsWithTheKeyOrTheBreakAndNotBefore) {
  const struct {
    const char* what;
    void (*act)(int fd);
    bool key, broken;
  } cases[] = {{"a key", type_a, true, false}, {"a break from a signal handler", break_as_a_signal, false, true}};
  for (const auto& c : cases) {
    reset_machine();
    later(c.act);
    const Clock::time_point start = Clock::now();
    device_->wait_for_input();
    EXPECT_GE(Clock::now() - start, held) << c.what;
    EXPECT_EQ(!machine().keys.empty(), c.key) << c.what;
    EXPECT_EQ(machine().break_requested.load(), c.broken) << c.what;
    typist_.join();
  }
  EXPECT_TRUE(machine().break_seen.load()) << "the break is kept as the program's end";
}

TEST_F(RealtimeCore, APollingProgramBlocksOnItsInputFromItsThirdPoll) {
  // Two polls sleep a frame's time each; the third waits for the key,
  // however long it takes.
  device_->idle();
  device_->idle();
  later(type_a);
  const Clock::time_point start = Clock::now();
  device_->idle();
  EXPECT_GE(Clock::now() - start, held);
  EXPECT_FALSE(machine().keys.empty());
  // Any other call starts the count again: a program that polls and draws
  // keeps its frame rate.
  machine().keys.clear();
  device_->elapsed_ms();
  const Clock::time_point again = Clock::now();
  device_->idle();
  EXPECT_LT(Clock::now() - again, held) << "the first poll after another call sleeps only a frame's time";
}

TEST_F(RealtimeCore, APauseIsNeverShortAndABreakEndsIt) {
  // Pauses of a few lengths, each waited for in one wait for input and the
  // clock watched for its last stretch.
  for (const int ms : {1, 2, 3, 17, 50}) {
    const Clock::time_point start = Clock::now();
    device_->pause(static_cast<std::uint32_t>(ms));
    EXPECT_GE(Clock::now() - start, milliseconds(ms)) << ms << " ms";
  }
  later(break_as_a_signal);
  device_->pause(60'000);
  EXPECT_TRUE(machine().break_requested.load());
}

TEST_F(RealtimeCore, EachChangeHasAFrameSlotOfItsOwnAfterTheFirstPicture) {
  // The blank text screen of the open, then a mode just set and a screen
  // filled with one colour: replaced at once, none of them is sent.
  machine().graphics_mode = true;
  fill_screen(0);
  device_->screen_changed();
  fill_screen(3);
  device_->screen_changed();
  EXPECT_EQ(observer_.frames.load(), 0);
  // The first picture takes the blank screens' place, at once; then each
  // change has a slot of its own.
  constexpr int changes = 10;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < changes; ++i) {
    machine().framebuffer.set(i, 0, 1);
    device_->screen_changed();
  }
  device_->poll_input();
  ASSERT_EQ(observer_.frames.load(), changes);
  // None is sent before its slot, however the waits for them end.
  for (int i = 0; i < changes; ++i) {
    EXPECT_GE(observer_.sent_at[i] - start, i * platform::FramePacer::frame_interval) << "frame " << i;
  }
}

}  // namespace
