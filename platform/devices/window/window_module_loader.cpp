// Loads the window device from its module beside the running program, only
// when a window is wanted: the window system's libraries then stay out of
// programs shown in a terminal or headless.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "devices/quiet_standard_error.h"
#include "devices/window/window_device.h"
#include "devices/window/window_module.h"
#include "devices/window/window_screenshot.h"
#include "machine/machine.h"
#include "machine/printable_text.h"

namespace platform {
namespace {

bool push_key(std::uint8_t code) { return machine().keys.push(code); }
bool push_extended_key(std::uint8_t scan_code) { return machine().keys.push_extended(scan_code); }
void break_from_window() { raise_break(); }

// What the module may use of this program: it lives as long as the device.
WindowHost host;

// The directory of the running program, with its trailing slash; empty when
// it cannot be told.
std::string program_directory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

std::unique_ptr<Device> refuse(std::string* why_not, const std::string& reason) {
  if (why_not) *why_not = reason;
  return nullptr;
}

}  // namespace

std::unique_ptr<Device> open_window_device(std::string* why_not) {
  const std::string directory = program_directory();
  if (directory.empty()) return refuse(why_not, "the program's own directory is unknown, so is the window module");
  const std::string module = directory + window_module_file;
  // Every symbol now, so a module that does not fit the program fails here
  // with a reason instead of later. The module stays loaded: the device's
  // code lives in it.
  // Looking for a window system is quiet: the libraries tell of every one
  // they do not find on standard error, while the reason comes back here.
  QuietStandardError quiet;
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return refuse(why_not, "the window module cannot be loaded: " + printable_text(dlerror()));
  const auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(handle, window_module_entry));
  if (!entry) {
    const std::string reason = "the window module has no entry point: " + printable_text(module);
    dlclose(handle);
    return refuse(why_not, reason);
  }
  host.machine = &machine();
  host.push_key = push_key;
  host.push_extended_key = push_extended_key;
  host.raise_break = break_from_window;
  host.window_system_lost = machine().end_at_once;
  host.observer = timing_observer();
  host.save_screenshot = save_window_screenshot;
  host.end_by_device = end_by_device;
  std::unique_ptr<Device> device(entry(&host, why_not));
  // The window system's own words may hold what came from outside (a
  // display's name, say).
  if (!device && why_not) *why_not = printable_text(*why_not);
  return device;
}

}  // namespace platform
