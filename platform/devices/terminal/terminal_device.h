#pragma once
// The terminal device: the text screen drawn in the terminal with ANSI
// sequences (devices/terminal/terminal_sequences.h), keys read raw from
// standard input. Without a terminal on standard input its bytes are the
// keys, and its end is a break.
#include <memory>
#include <string>

#include "machine/device.h"

namespace platform {

// Null (with the reason) when the terminal cannot be set up.
std::unique_ptr<Device> open_terminal_device(std::string* why_not);

}  // namespace platform
