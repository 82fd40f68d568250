#pragma once
// A device for tests that drive the platform in their own process: every
// call does nothing, its clock stands at 0 and the time of day at noon. A
// test derives from it and overrides only what it watches or hands out.
#include <cstdint>
#include <string_view>

#include "machine/device.h"

namespace klopf_test {

class StillDevice : public platform::Device {
 public:
  std::string_view name() const override { return "still"; }
  platform::DeviceAbilities abilities() override { return {true, nullptr}; }
  void screen_changed() override {}
  void poll_input() override {}
  void wait_for_input() override {}
  void idle() override {}
  void pause(std::uint32_t) override {}
  std::uint64_t elapsed_ms() override { return 0; }
  ClockTime wall_clock() override { return {12, 0, 0, 0}; }
  void set_tone(int) override {}
  int finish(int exit_code) override { return exit_code; }
};

}  // namespace klopf_test
