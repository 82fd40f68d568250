#pragma once
// What a person sees of a program's window on the X display, watched from
// outside the program: each frame it presents (from the display server's
// damage reports, stamped as they arrive), a pixel of the picture as shown,
// and keys typed as a keyboard types them (through the X test extension).
// The picture is taken to be a 640x480 graphics screen scaled by a whole
// multiple, centred in the window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include "bench/watched_program.h"

namespace bench {

class WindowWatch {
 public:
  struct Frame {
    Clock::time_point at;
    // What changed, in the picture's pixels, both corners included.
    int left, top, right, bottom;
  };

  WindowWatch() = default;
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;
  ~WindowWatch();

  // Connects to $DISPLAY; false with the reason.
  bool connect(std::string& why_not);

  // From now on the window that `program` maps is watched; frames so far
  // are forgotten. Call right after starting it.
  void watch(WatchedProgram& program);
  bool window_shown() const { return window_ != 0; }
  // When its window was mapped (seen by the display server).
  Clock::time_point window_shown_at() const { return shown_at_; }
  const std::vector<Frame>& frames() const { return frames_; }
  // Called at the first damage report of each frame, as it arrives.
  std::function<void(const Frame&)> on_frame;

  // Handles the display's events until `done` is true. False when `timeout`
  // passed first or the program ended.
  bool wait_until(const std::function<bool()>& done, Clock::duration timeout);
  // Waits until no frame has come for `quiet`; false as wait_until.
  bool wait_for_quiet(Clock::duration quiet, Clock::duration timeout);
  // Keeps handling events for `duration`; false when the program ended.
  bool wait_for(Clock::duration duration);

  // The colour of picture pixel (x, y) as shown now, 0xRRGGBB (black when
  // there is no window yet).
  std::uint32_t colour_at(int x, int y);
  // Presses and releases the key; gives the moment just before the press.
  Clock::time_point type(KeySym key);

 private:
  void handle(XEvent& event);
  void take_window(Window window, int width, int height);

  Display* display_ = nullptr;
  int damage_event_base_ = 0;
  WatchedProgram* program_ = nullptr;
  Window window_ = 0;
  Damage damage_ = 0;
  int width_ = 0, height_ = 0;
  Clock::time_point shown_at_;
  std::vector<Frame> frames_;
};

}  // namespace bench
