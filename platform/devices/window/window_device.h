#pragma once
// The window device: the PC screen in a window of the window system, keys
// from it, the speaker on the default audio device. It lives in a module of
// its own (devices/window/window_module.h), loaded only when a window is
// wanted, so that the window system's libraries stay out of programs shown
// by another device.
#include <memory>
#include <string>

#include "machine/device.h"

namespace platform {

// Null (with the reason in `why_not`) when no window can be opened.
std::unique_ptr<Device> open_window_device(std::string* why_not);

}  // namespace platform
