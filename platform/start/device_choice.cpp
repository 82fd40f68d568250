#include "start/device_choice.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "devices/device_list.h"
#include "devices/window/window_scaling_setting.h"
#include "graphics/adapters.h"
#include "machine/printable_text.h"
#include "machine/program_identity.h"

namespace platform {
namespace {

// An empty variable counts as unset: both give an empty view, and the callers then take their
// defaults.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// " (it needs …)" for a device that can have graphics.
std::string graphics_when(const DeviceEntry& entry) {
  if (entry.graphics_when.empty()) return "";
  return " (it needs " + std::string(entry.graphics_when) + ")";
}

}  // namespace

std::int16_t chosen_adapter() {
  const std::string_view name = environment("KLOPF_ADAPTER");
  if (name.empty()) return VGA;
  const std::optional<std::int16_t> driver = adapter_from_name(name);
  if (!driver) {
    refuse_setting("KLOPF_ADAPTER=" + printable_text(name) +
                   " is not an adapter; accepted: " + accepted_adapter_names());
  }
  return *driver;
}

void check_window_scaling() {
  if (chosen_window_scaling()) return;
  refuse_setting(std::string(window_scaling_variable) + "=" + std::string(environment(window_scaling_variable)) +
                 " is not a way of scaling; accepted: " + accepted_window_scaling_names());
}

std::unique_ptr<Device> open_chosen_device(std::string* no_graphics_advice) {
  const std::string_view display = environment("KLOPF_DISPLAY");
  if (!display.empty()) {
    const DeviceEntry* chosen = device_named(display);
    if (!chosen) {
      refuse_setting("KLOPF_DISPLAY=" + printable_text(display) + " is not a display; accepted: " + device_names());
    }
    std::string why_not;
    std::unique_ptr<Device> device = chosen->open(&why_not);
    if (!device) refuse_setting("the " + std::string(chosen->name) + " display cannot be used: " + why_not);
    *no_graphics_advice = "the " + std::string(chosen->name) + " display (KLOPF_DISPLAY=" + printable_text(display) +
                          ") shows no graphics" + graphics_when(*chosen) +
                          "; in a desktop session leave KLOPF_DISPLAY unset or set it to window";
    return device;
  }
  // Nothing chosen: the first device that opens, in the list's order.
  std::string reasons;
  for (const DeviceEntry& entry : device_list()) {
    if (!entry.tried_when_unset) continue;
    std::string why_not;
    if (std::unique_ptr<Device> device = entry.open(&why_not)) {
      *no_graphics_advice = "the " + std::string(entry.name) + " shows no graphics" + graphics_when(entry) +
                            ", and no other display opened (" + reasons +
                            "); start it in a desktop session (or over ssh -X), or choose a display with "
                            "KLOPF_DISPLAY (" +
                            device_names() + ")";
      return device;
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(entry.name) + ": " + why_not;
  }
  refuse_setting("no display can be used: " + reasons);
}

}  // namespace platform
