#pragma once
// The devices that show the machine. start_platform picks one of them.
#include <memory>
#include <string>

#include "platform/device.h"

namespace platform {

// Null (with the reason in `why_not`) when no window can be opened.
std::unique_ptr<Device> open_window_device(std::string* why_not);
// Null (with the reason) when the terminal cannot be set up.
std::unique_ptr<Device> open_terminal_device(std::string* why_not);
// Reads KLOPF_SCRIPT and KLOPF_RECORD; null (with the reason, naming the
// script line for a bad line) when either cannot be used.
std::unique_ptr<Device> open_headless_device(std::string* why_not);
// The page of a program built for the browser (platform/devices/web/); null
// (with the reason) when there is no page to show it.
std::unique_ptr<Device> open_web_device(std::string* why_not);

}  // namespace platform
