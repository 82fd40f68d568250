#pragma once
// The window device lives in a module of its own (klopf_window.so, beside the
// programs), so that a program shown by another device never loads the window
// system's libraries; open_window_device in device_factories.h loads it.
//
// The device keeps a few figures about its own timing, so the benchmarks can
// see how quickly keys reach the screen and tones reach the speaker.
#include <atomic>
#include <cstddef>
#include <string>

#include "devices/device.h"

namespace platform {

// The module's file name and its one entry point, which opens the window
// device: null (with the reason in `why_not`) when no window can be opened.
// The module takes the machine and the rest of the platform from the
// program that loads it.
inline constexpr const char* window_module_file = "klopf_window.so";
inline constexpr const char* window_module_entry = "klopf_open_window_device";
using WindowModuleEntry = Device* (*)(std::string* why_not);

struct WindowTimings {
  static constexpr std::size_t capacity = 8192;

  // From a key event taken from the window system to the end of presenting
  // the next frame, in ms; only frames that did not wait for their slot
  // (the frame before them was older than 1/60 s).
  double key_to_frame_ms[capacity] = {};
  std::atomic<std::size_t> key_to_frame_count{0};

  // From set_tone to the audio callback that takes the new frequency into
  // the stream, in ms (written by the audio thread).
  double tone_to_stream_ms[capacity] = {};
  std::atomic<std::size_t> tone_to_stream_count{0};

  // Frames presented for changes the program made (blinks not counted).
  std::atomic<std::size_t> frames{0};
  // Set once the audio device is open and its callback is running.
  std::atomic<bool> audio_running{false};

  void reset() {
    key_to_frame_count = 0;
    tone_to_stream_count = 0;
    frames = 0;
  }
};

// Kept by the program, not the module, so that there is one set of figures.
WindowTimings& window_timings();

}  // namespace platform

extern "C" platform::Device* klopf_open_window_device(std::string* why_not);
