#pragma once
// What start-up knows and the program's own messages cannot say: why no
// graphics hardware is found, and where the data files are when the driver
// file is not. One line on standard error after the device has finished, so
// that it follows the program's last screen; only when the program's last
// search for graphics ended that way (a missing driver file is told at once,
// see below).
#include <string>

namespace platform {

// `advice`: why the device shows no graphics and what would help. From
// then on a missing driver file is also told at once.
void install_end_notes(std::string advice_without_graphics);

}  // namespace platform
