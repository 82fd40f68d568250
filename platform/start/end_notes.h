#pragma once
// What start-up knows and the program's own messages cannot say: why no
// graphics hardware is found, and where the data files are when the driver
// file is not. One line on standard error after the device has finished, so
// that it follows the program's last screen; only when the program's last
// search for graphics ended that way (a missing driver file is told at once,
// see below).
#include <string>

namespace platform {

// `advice`: why the device shows no graphics and what would help.
void install_end_notes(std::string advice_without_graphics);

// The graphics start-up found no driver file: says at once where the data
// files are, before the program waits for a key over its error message;
// once per run. Where the device draws on the terminal of standard error,
// the note comes at the end instead.
void note_driver_file_not_found();

}  // namespace platform
