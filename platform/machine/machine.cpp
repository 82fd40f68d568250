/*
 * Holds the one Machine, built on first use, and passes screen changes to its device, if set.
 */
#include "machine/machine.h"

#include "machine/device.h"

namespace platform {

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

void screen_changed() {
  if (Device* device = machine().device) device->screen_changed();
}

}  // namespace platform
