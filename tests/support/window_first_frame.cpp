#include "support/window_first_frame.h"

#include <poll.h>

#include <chrono>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include "devices/window/window_layout.h"
#include "support/spawned_program.h"

namespace klopf_test {

std::optional<std::uint32_t> first_frame_colour(const std::string& display, const std::string& program,
                                                const std::vector<std::string>& arguments, int x, int y, int seconds) {
  Display* x_display = XOpenDisplay(display.c_str());
  if (!x_display) return std::nullopt;
  int damage_events = 0, damage_errors = 0;
  std::optional<std::uint32_t> colour;
  if (XDamageQueryExtension(x_display, &damage_events, &damage_errors)) {
    XSelectInput(x_display, DefaultRootWindow(x_display), SubstructureNotifyMask);
    XSync(x_display, False);
    SpawnOptions options;
    options.arguments = arguments;
    options.set = {{"DISPLAY", display}, {"KLOPF_DISPLAY", "window"}};
    options.unset = {"KLOPF_SCALE", "KLOPF_SCRIPT", "KLOPF_RECORD", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
    SpawnedProgram started(program, options);
    Window window = 0;
    platform::WindowLayout layout;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (started.started() && !colour && std::chrono::steady_clock::now() < give_up) {
      if (XPending(x_display) == 0) {
        pollfd connection{ConnectionNumber(x_display), POLLIN, 0};
        poll(&connection, 1, 50);
        continue;
      }
      XEvent event;
      XNextEvent(x_display, &event);
      XWindowAttributes attributes{};
      if (event.type == MapNotify && window == 0 && XGetWindowAttributes(x_display, event.xmap.window, &attributes)) {
        window = event.xmap.window;
        layout = platform::make_window_layout(attributes.width, attributes.height, 640, 480);
        XDamageCreate(x_display, window, XDamageReportRawRectangles);
      } else if (event.type == damage_events + XDamageNotify &&
                 reinterpret_cast<const XDamageNotifyEvent&>(event).drawable == window) {
        // Only a drawing over the point tells what the point first showed:
        // the letterbox around the frame may come first.
        const XRectangle& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
        const int point_x = layout.frame_x + layout.centre_column(x), point_y = layout.frame_y + layout.centre_row(y);
        if (point_x < area.x || point_x >= area.x + area.width || point_y < area.y || point_y >= area.y + area.height) {
          continue;
        }
        if (XImage* image = XGetImage(x_display, window, point_x, point_y, 1, 1, AllPlanes, ZPixmap)) {
          colour = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
          XDestroyImage(image);
        }
      }
    }
    started.kill_now();
  }
  XCloseDisplay(x_display);
  return colour;
}

}  // namespace klopf_test
