#pragma once
// An X server without a screen (Xvfb) for tests of the window device, on a
// display number it picks itself; stopped when the object goes.
#include <memory>
#include <string>

namespace klopf_test {

class SpawnedProgram;

// The screen's size, "WIDTHxHEIGHT": room for a window larger than the
// 1280 x 960 the programs open, as xwd captures only what lies on the screen.
inline constexpr const char* default_screen_size = "1600x1200";

class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& screen_size = default_screen_size);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  static bool installed();
  // ":N" once the server is ready for clients; empty when it did not start.
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<SpawnedProgram> server_;
  std::string name_;
};

}  // namespace klopf_test
