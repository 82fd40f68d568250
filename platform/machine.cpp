/*
 * Hands out one shared Machine, constructed when machine() is first called.
 */
#include "machine.h"

namespace platform {

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

}  // namespace platform
