#pragma once
// KLOPF_SPEAK=1: in the window, the announcements of the text mirror spoken
// by the desktop's speech service (speech-dispatcher). Its client library is
// loaded only then, at run time, so nobody who does not ask for speech needs
// it installed; without it, or without the service running, one line on
// standard error says so and the program runs on silent.
#include <string_view>

namespace platform {

// After the device has opened: a value other than 1 refuses the start
// (exit code 2). Devices other than the window have their own ways (the
// terminal's lines, the web page's live region) and say nothing aloud.
void start_speech(std::string_view device_name);
// At the end: lets the service go.
void finish_speech();

}  // namespace platform
