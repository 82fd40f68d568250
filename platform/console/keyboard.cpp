#include "console/keyboard.h"

#include <cstdio>

#include "console/exit_handlers.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "text_mirror/text_mirror.h"

namespace platform {
namespace {

bool last_look_found_nothing = false;

}  // namespace

bool key_waiting() {
  Machine& m = machine();
  text_mirror().settle();
  if (m.device) m.device->poll_input();
  act_on_break();
  if (m.keys.empty() && last_look_found_nothing && m.device) {
    m.device->idle();
    m.device->poll_input();
    act_on_break();
  }
  last_look_found_nothing = m.keys.empty();
  return !m.keys.empty();
}

std::uint8_t take_key() {
  Machine& m = machine();
  last_look_found_nothing = false;
  text_mirror().settle();
  if (m.device) m.device->poll_input();
  act_on_break();
  while (m.keys.empty()) {
    if (!m.device) {
      std::fputs("no device to read keys from\n", stderr);
      end_program(3);
    }
    // While the program ends, a pending break cannot be acted on again;
    // a read then gets no key rather than waiting for ever.
    if (m.break_requested.load() && program_ending()) return 0;
    m.device->wait_for_input();
    act_on_break();
  }
  return m.keys.take();
}

void note_pause() { last_look_found_nothing = false; }

}  // namespace platform
