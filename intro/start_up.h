#pragma once
// Entering graphics mode for the intro, with a prompt for the driver
// directory while the driver file cannot be found, and the exit handler that
// leaves graphics mode however the program ends.

// Returns only with graphics mode on; otherwise it ends the program.
void start_intro_graphics();

// Installed as the exit handler: hands on to the handler it replaced, then
// leaves graphics mode.
void leave_graphics_at_exit();
