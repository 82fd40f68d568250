/*
 * Holds the fixed table of devices this build can open and answers look-ups in it by name. The
 * build target picks the table, and the functions below work on either one.
 */
#include "devices/device_list.h"

#ifdef __EMSCRIPTEN__
#include "devices/web/web_device.h"
#else
#include "devices/headless/headless_device.h"
#include "devices/terminal/terminal_device.h"
#include "devices/window/window_device.h"
#endif

namespace platform {
namespace {

#ifdef __EMSCRIPTEN__
// Built for the browser, a program has one display: its page.
constexpr DeviceEntry devices[] = {
    {"web", open_web_device, true, ""},
};
#else
// The order of rows counts: with no display named, the window comes before the terminal. The
// headless device has to be asked for by name.
constexpr DeviceEntry devices[] = {
    {"window", open_window_device, true, ""},
    {"terminal", open_terminal_device, true,
     "a terminal that shows pictures as standard output, KLOPF_TERMINAL_GRAPHICS unset or not none"},
    {"headless", open_headless_device, false, ""},
};
#endif

}  // namespace

std::span<const DeviceEntry> device_list() { return devices; }

// The match is exact, case included. The entry belongs to the static table, so the pointer stays
// valid.
const DeviceEntry* device_named(std::string_view name) {
  for (const DeviceEntry& entry : devices) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::string device_names() {
  std::string names;
  for (const DeviceEntry& entry : devices) {
    if (!names.empty()) names += ", ";
    names += entry.name;
  }
  return names;
}

}  // namespace platform
