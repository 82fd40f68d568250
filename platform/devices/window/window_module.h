#pragma once
// The window module (klopf_window.so, beside the programs) and the program
// that loads it meet only here: the program hands the module a WindowHost,
// the module hands back the device. The module links nothing of the program;
// it reads the machine's state through the host and changes it only through
// the host's functions.
#include <cstdint>
#include <string>

#include "devices/timing_observer.h"
#include "machine/device.h"
#include "machine/machine.h"

namespace platform {

inline constexpr const char* window_module_file = "klopf_window.so";
inline constexpr const char* window_module_entry = "klopf_open_window_device";
// Raised whenever WindowHost or Machine change their layout, so that a module
// of another build is refused instead of misread.
inline constexpr std::uint32_t window_module_version = 5;

struct WindowHost {
  std::uint32_t version = window_module_version;
  std::uint32_t machine_size = sizeof(Machine);
  // The state to show, read by the module during the device's calls, on the
  // program's thread.
  const Machine* machine = nullptr;
  // Queue a key as it was struck: a character, or an extended key's scan
  // code. False when the queue is full.
  bool (*push_key)(std::uint8_t code) = nullptr;
  bool (*push_extended_key)(std::uint8_t scan_code) = nullptr;
  // Ctrl+Break, the window closed: the program's break.
  void (*raise_break)() = nullptr;
  // The window system has gone: the program ends at once, as by a break,
  // from inside the device's call. Does not return; null before start-up.
  void (*window_system_lost)() = nullptr;
  // Null unless a benchmark watches the device.
  TimingObserver* observer = nullptr;
  // The screenshot key: the program saves its screen as a picture.
  void (*save_screenshot)() = nullptr;
  // The device cannot go on (its test clock failed): the program ends with
  // `code` after `reason`, at the console's next look.
  void (*end_by_device)(int code, const char* reason) = nullptr;
};

// The module's entry point: the window device, or null with the reason in
// `why_not` when no window can be opened.
using WindowModuleEntry = Device* (*)(const WindowHost* host, std::string* why_not);

}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::Device* klopf_open_window_device(
    const platform::WindowHost* host, std::string* why_not);
