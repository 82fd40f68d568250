#pragma once
// Which device shows the program (KLOPF_DISPLAY), which display adapter it
// emulates (KLOPF_ADAPTER) and how a window scales it (KLOPF_SCALE), read from
// the environment once at start-up.
#include <cstdint>
#include <memory>
#include <string>

#include "machine/device.h"

namespace platform {

// The adapter's driver number (0 for none); vga when unset. A name that is
// no adapter refuses the setting.
std::int16_t chosen_adapter();

// Refuses KLOPF_SCALE when it names no way of scaling, whichever device
// shows the program: a wrong setting is told at once, not first in a window.
void check_window_scaling();

// Opens the chosen device, or the first that opens of those tried when
// nothing is chosen. A device that cannot be used refuses the setting, with
// the reason. `no_graphics_advice` receives what to tell the user should the
// device show no graphics: why this one was taken and what would help.
std::unique_ptr<Device> open_chosen_device(std::string* no_graphics_advice);

}  // namespace platform
