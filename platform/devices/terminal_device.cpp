/*
 * Opens no device: returns null, with a reason when `why_not` is given.
 */
#include "platform/devices/device_factories.h"

namespace platform {

std::unique_ptr<Device> open_terminal_device(std::string* why_not) {
  if (why_not) *why_not = "terminal device not built yet";
  return nullptr;
}

}  // namespace platform
