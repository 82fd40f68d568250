// The template device: a port of the real-time core that shows nothing.
// Every function below is one a new device fills in; the core does the
// rest (when to wait, when a frame is due, what a polling program costs).
#include "devices/template/template_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "devices/realtime_core.h"
#include "machine/machine.h"
#include "rendering/text_screen_dump.h"

namespace platform {
namespace {

// Bytes read from the input at a time.
constexpr std::size_t input_chunk = 256;

class TemplateDevice final : public RealtimeCore {
 public:
  TemplateDevice(int input_fd, TimingObserver* observer)
      : RealtimeCore(machine(), observer, end_by_device), input_fd_(input_fd) {}

  // Here a device opens its display (a window, a terminal's modes) and
  // draws the machine's first screen: false with the reason when it cannot.
  bool open(std::string* why_not) {
    if (input_fd_ < 0 || fcntl(input_fd_, F_SETFL, fcntl(input_fd_, F_GETFL) | O_NONBLOCK) != 0) {
      if (why_not) *why_not = "no input to read keys from";
      return false;
    }
    if (!start_clock(why_not)) return false;
    // The first screen drawn, sent unless the program replaces it at once.
    screen_drawn();
    return true;
  }

  std::string_view name() const override { return "template"; }
  // Here: whether the display can show the graphics screen.
  DeviceAbilities abilities() override { return {.graphics = true}; }

  // Here a device gives back what it took and prints the last words where
  // it says so. The code the process ends with: the program's own.
  int finish(int exit_code) override {
    last_words_ = text_screen_utf8(machine().text, true);
    return exit_code;
  }

 private:
  // Input that has arrived: bytes from the window system, the terminal, the
  // page, turned into PC key codes. Never blocks.
  void take_input() override {
    Machine& m = machine();
    while (input_open_ && m.keys.size() + input_chunk <= KeyQueue::capacity) {
      std::uint8_t bytes[input_chunk];
      const ssize_t count = read(input_fd_, bytes, sizeof bytes);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return;  // nothing more for now
      if (count == 0) {
        input_open_ = false;
        // The end of the input: the program cannot get another key.
        if (m.keys.empty()) raise_break();
        return;
      }
      for (ssize_t i = 0; i < count; ++i) m.keys.push(bytes[i]);
      key_arrived();
    }
  }
  // Sleeps until the display sends something: a device with a file
  // descriptor to watch gets that wait from the core.
  void wait_for_events(RealClock::time_point until) override { wait_readable(input_open_ ? input_fd_ : -1, until); }
  // That wait ends within a wake-up of its time: a pause's end is then
  // waited for in it, with no sleep on the clock after.
  bool precise_event_wait() const override { return true; }
  // Here: does the machine's screen differ from what is shown? A real
  // device asks devices/screen_changes.h (FramebufferLook, TextLook).
  bool frame_needed() override { return true; }
  // Here: draw the machine's screen into the display's pixels.
  void draw_frame(bool) override { ++frames_drawn_; }
  // Here: hand what was drawn to the display.
  void send_frame() override {}
  // Here: the speaker, where the display has one.
  void play_tone(int frequency) override { tone_ = frequency; }

  int input_fd_;
  bool input_open_ = true;
  int frames_drawn_ = 0;
  int tone_ = 0;
  std::string last_words_;
};

}  // namespace

std::unique_ptr<Device> open_template_device(std::string* why_not) {
  return open_template_device_on(STDIN_FILENO, timing_observer(), why_not);
}

std::unique_ptr<Device> open_template_device_on(int input_fd, TimingObserver* observer, std::string* why_not) {
  auto device = std::make_unique<TemplateDevice>(input_fd, observer);
  if (!device->open(why_not)) return nullptr;
  return device;
}

}  // namespace platform
