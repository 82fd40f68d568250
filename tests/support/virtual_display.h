#pragma once
// An X server without a screen (Xvfb) for tests of the window device, on a
// display number it picks itself; stopped when the object goes.
#include <memory>
#include <string>

namespace klopf_test {

class SpawnedProgram;

class VirtualDisplay {
 public:
  VirtualDisplay();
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
