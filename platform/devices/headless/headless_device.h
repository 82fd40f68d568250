#pragma once
// The headless device: nothing is shown and nothing waits in real time. Keys
// come from a script on a virtual timeline (KLOPF_SCRIPT, devices/headless/
// headless_script.h); what the program did is recorded into a directory
// (KLOPF_RECORD: calls, tones, snaps, the final screens and state).
#include <memory>
#include <string>

#include "machine/device.h"

namespace platform {

// Reads KLOPF_SCRIPT and KLOPF_RECORD; null (with the reason, naming the
// script line for a bad line) when either cannot be used.
std::unique_ptr<Device> open_headless_device(std::string* why_not);

}  // namespace platform
