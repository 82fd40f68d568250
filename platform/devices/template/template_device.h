#pragma once
// The template of a real-time device: the starting point for a new one. It
// shows nothing and takes its keys as bytes from a file descriptor, but it is
// a whole port of the real-time core (devices/realtime_core.h): copy this
// folder to devices/NAME/, fill in each function where its comment says
// what a real display does there, and add a row to devices/device_list.cpp.
// The tests drive it to check the core's waits and frames.
#include <memory>
#include <string>

#include "devices/timing_observer.h"
#include "machine/device.h"

namespace platform {

// The device's entry in the table of devices: keys from standard input.
std::unique_ptr<Device> open_template_device(std::string* why_not);
// Keys from `input_fd` (read without blocking; its end is a break); the
// core reports its frames to `observer` where one is given.
std::unique_ptr<Device> open_template_device_on(int input_fd, TimingObserver* observer, std::string* why_not);

}  // namespace platform
