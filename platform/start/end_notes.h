#pragma once
// What start-up knows and the program's own messages cannot say: why no
// graphics hardware is found, and where the data files are when the driver
// file is not. One line on standard error after the device has finished, so
// that it follows the program's last screen; only when the program's last
// search for graphics ended that way.
#include <string>

namespace platform {

// `advice`: why the device shows no graphics and what would help.
void install_end_notes(std::string advice_without_graphics);

}  // namespace platform
