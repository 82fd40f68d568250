#pragma once
// The web device: the program on a thread of its own in the browser, shown on
// its page (web/klopf_page.js): the screen on a canvas, keys, taps and the
// keypad from the page, the speaker through WebAudio. Built only into the
// programs compiled to WebAssembly (make web).
#include <memory>
#include <string>

#include "machine/device.h"

namespace platform {

// Null (with the reason in `why_not`) when there is no page to show the program.
std::unique_ptr<Device> open_web_device(std::string* why_not);

}  // namespace platform
