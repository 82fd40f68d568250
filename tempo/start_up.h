#pragma once
// The tempo meter's way into graphics mode and out of the program: the /H
// switch, the adapter's driver and mode, the start-up error report and the
// farewell on the text screen.
#include <cstdint>

// Selects driver and mode for the detected adapter and enters graphics mode
// with text justified centre/top. Does not return when a graphics error occurs.
void start_graphics();
// Returns at once for code 0; otherwise reports the error on the text screen,
// waits for a key and ends the program with exit code 1.
void check_graphics_result(std::int16_t code);
// "KVR>", five seconds, the farewell line and a new "KVR" prompt.
void say_farewell();
