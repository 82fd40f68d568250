#pragma once
// The devices a program can be shown by, as KLOPF_DISPLAY names them. A new
// device is one more row in devices/device_list.cpp.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "machine/device.h"

namespace platform {

// Null, with the reason in `why_not`, when the device cannot be used here.
using DeviceOpener = std::unique_ptr<Device> (*)(std::string* why_not);

struct DeviceEntry {
  std::string_view name;
  DeviceOpener open;
  // Tried, in the list's order, when KLOPF_DISPLAY is not set.
  bool tried_when_unset;
  // What gives this device a graphics screen where it shows none; empty when
  // nothing does. Said in the note after a run without graphics.
  std::string_view graphics_when;
};

std::span<const DeviceEntry> device_list();
// Null for a name that is none of them.
const DeviceEntry* device_named(std::string_view name);
// "window, terminal, headless": for the error message on an unknown name.
std::string device_names();

}  // namespace platform
