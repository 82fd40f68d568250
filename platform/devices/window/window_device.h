#pragma once
// The window device: the PC screen in a window of the window system, keys
// from it, the speaker on the default audio device. It lives in a module of
// its own (devices/window/window_module.h), loaded only when a window is
// wanted, so that the window system's libraries stay out of programs shown
// by another device.
#include <chrono>
#include <memory>
#include <string>

#include "machine/device.h"

namespace platform {

// After this much silence the speaker's audio thread rests until the next
// tone: the audio device runs dry, which sounds as silence, so a longer
// silence is not all in the audio stream.
constexpr std::chrono::milliseconds speaker_rests_after{250};

// Null (with the reason in `why_not`) when no window can be opened.
std::unique_ptr<Device> open_window_device(std::string* why_not);

}  // namespace platform
