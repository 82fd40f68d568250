#include "bench/window_watch.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "devices/window/window_layout.h"

namespace bench {

namespace {

constexpr int picture_width = 640;
constexpr int picture_height = 480;
// Damage reports closer together than this belong to one presented frame
// (a frame of several rectangles brings a report for each, and on a busy
// machine they come spread out); frames themselves are at least 1/60 s apart.
constexpr auto same_frame = std::chrono::milliseconds(4);
// The longest sleep between looks at the program.
constexpr int longest_poll_ms = 5;

// A window that vanished between an event and a request about it is no
// reason to end the benchmark.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// The process that owns `window`, as the window says (0 when it does not).
pid_t owner_of(Display* display, Window window) {
  // True asks only for an atom that exists already; None means no client has ever used the name,
  // so no window can carry the property.
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t owner = 0;
  // Xlib delivers format 32 items as longs, even where a long has 64 bits, hence the cast to
  // unsigned long below.
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32) {
    owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return owner;
}

// Where the window shows the picture, as the window device lays it out
// (KLOPF_SCALE as the watched program gets it).
// Made anew only when the window's size changes.
const platform::WindowLayout& layout_for(int width, int height) {
  static platform::WindowLayout layout;
  if (layout.window_width != width || layout.window_height != height || layout.source_width == 0) {
    layout = platform::make_window_layout(width, height, picture_width, picture_height,
                                          platform::chosen_window_scaling().value_or(platform::WindowScaling::sharp));
  }
  return layout;
}

// The source pixel that window pixel `at` of the frame, from `first`, shows
// (clamped to the picture); of a blend of two, the first, or with `second`
// the second: a changed box begins with the blend of its first pixel with
// the one before.
int source_of(const platform::AxisScale& axis, int first, int at, bool second = false) {
  const auto t = static_cast<std::size_t>(std::clamp(at - first, 0, axis.target_size - 1));
  return axis.source[t] + (second && axis.blend[t] > 0 ? 1 : 0);
}

}  // namespace

WindowWatch::~WindowWatch() {
  if (display_) XCloseDisplay(display_);
}

bool WindowWatch::connect(std::string& why_not) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    why_not = "no X display (DISPLAY is not set)";
    return false;
  }
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    why_not = std::string("cannot connect to the X display ") + name;
    return false;
  }
  int error_base = 0, major = 0, minor = 0, test_event_base = 0;
  if (!XDamageQueryExtension(display_, &damage_event_base_, &error_base)) {
    why_not = "the X display has no DAMAGE extension";
    return false;
  }
  if (!XTestQueryExtension(display_, &test_event_base, &error_base, &major, &minor)) {
    why_not = "the X display has no XTEST extension";
    return false;
  }
  // The handler holds for the whole process. Xlib's default one would print the error and exit.
  XSetErrorHandler(ignore_error);
  // Creating, mapping, resizing and destroying top-level windows.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The round trip makes sure the server has the selection before connect returns, so a program
  // started afterwards cannot map its window unnoticed.
  XSync(display_, False);
  return true;
}

// Keeps only a pointer, so `program` must live as long as it is watched. Setting window_ to 0 lets
// handle take the next matching window.
void WindowWatch::watch(WatchedProgram& program) {
  program_ = &program;
  window_ = 0;
  damage_ = 0;
  frames_.clear();
}

void WindowWatch::take_window(Window window, int width, int height) {
  window_ = window;
  shown_at_ = Clock::now();
  width_ = width;
  height_ = height;
  // Raw rectangles bring a report for each drawing operation without the damage having to be
  // subtracted in between.
  damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
  // Keys typed go to it, as to the window a person clicked on.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XFlush(display_);
}

void WindowWatch::handle(XEvent& event) {
  if (event.type == damage_event_base_ + XDamageNotify) {
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
    if (damage.drawable != window_) return;
    const Clock::time_point now = Clock::now();
    const platform::WindowLayout& s = layout_for(width_, height_);
    Frame box{now, source_of(s.columns, s.frame_x, damage.area.x, true),
              source_of(s.rows, s.frame_y, damage.area.y, true),
              source_of(s.columns, s.frame_x, damage.area.x + damage.area.width - 1),
              source_of(s.rows, s.frame_y, damage.area.y + damage.area.height - 1)};
    if (!frames_.empty() && now - frames_.back().at < same_frame) {
      Frame& last = frames_.back();
      last.left = std::min(last.left, box.left);
      last.top = std::min(last.top, box.top);
      last.right = std::max(last.right, box.right);
      last.bottom = std::max(last.bottom, box.bottom);
      return;
    }
    frames_.push_back(box);
    if (on_frame) on_frame(box);
    return;
  }
  switch (event.type) {
    case MapNotify:
      if (window_ == 0 && program_) {
        const pid_t owner = owner_of(display_, event.xmap.window);
        if (owner != 0 && owner != program_->pid()) return;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, event.xmap.window, &attributes)) return;
        take_window(event.xmap.window, attributes.width, attributes.height);
      }
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == window_) {
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window_) {
        window_ = 0;
        damage_ = 0;  // went with the window
      }
      break;
    default: break;
  }
}

bool WindowWatch::wait_until(const std::function<bool()>& done, Clock::duration timeout) {
  const Clock::time_point give_up = Clock::now() + timeout;
  const int connection = ConnectionNumber(display_);
  for (;;) {
    // Xlib's own queue has to be empty before the poll below, which sees only the socket and would
    // sleep past events already read into memory.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
      if (done()) return true;
    }
    // Asked again without an event, for conditions that depend on time alone, as in
    // wait_for_quiet.
    if (done()) return true;
    if (program_ && !program_->running()) return false;
    const Clock::time_point now = Clock::now();
    if (now >= give_up) return false;
    // Rounded up: 0.4 ms left becomes 1, where rounding down would give polls of 0 and a busy
    // loop.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - now).count();
    pollfd watched{connection, POLLIN, 0};
    // The cap lets the program's end be noticed even when no event arrives.
    poll(&watched, 1, static_cast<int>(std::min<long long>(left, longest_poll_ms)));
  }
}

bool WindowWatch::wait_for_quiet(Clock::duration quiet, Clock::duration timeout) {
  const Clock::time_point since = Clock::now();
  return wait_until(
      [&] {
        // Quiet counts from this call at the earliest, so an old last frame does not end the wait
        // at once.
        const Clock::time_point last = frames_.empty() ? since : std::max(since, frames_.back().at);
        return Clock::now() - last >= quiet;
      },
      timeout);
}

bool WindowWatch::wait_for(Clock::duration duration) {
  // The condition is never true, so the result is false for timeout and program end alike; the
  // program itself is asked afterwards.
  wait_until([] { return false; }, duration);
  return !program_ || program_->running();
}

std::uint32_t WindowWatch::colour_at(int x, int y) {
  if (!window_) return 0;
  const platform::WindowLayout& s = layout_for(width_, height_);
  // At the source pixel's centre, where it shows unblended.
  XImage* image = XGetImage(display_, window_, s.frame_x + s.centre_column(x), s.frame_y + s.centre_row(y), 1, 1,
                            AllPlanes, ZPixmap);
  if (!image) return 0;
  // A 24-bit true-colour visual, as the virtual display has.
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return static_cast<std::uint32_t>(pixel & 0xFFFFFF);
}

Clock::time_point WindowWatch::type(KeySym key) {
  const KeyCode code = XKeysymToKeycode(display_, key);
  const Clock::time_point now = Clock::now();
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  // Nothing here waits for a reply, so without the flush the key events could stay in Xlib's
  // buffer.
  XFlush(display_);
  return now;
}

}  // namespace bench
