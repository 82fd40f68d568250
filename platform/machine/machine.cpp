#include "machine/machine.h"

#include "machine/device.h"
#include "text_mirror/text_mirror.h"

namespace platform {

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

void screen_changed() {
  text_mirror().refresh();
  if (Device* device = machine().device) device->screen_changed();
}

}  // namespace platform
