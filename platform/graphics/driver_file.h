#pragma once
// The graphics driver files (".GFX"): which drivers a file serves and their
// mode tables. Layout in docs/driver-files.md. Shared by the graphics layer,
// which reads them, and the build tool that writes them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/adapters.h"
#include "machine/framebuffer.h"

namespace platform {

constexpr std::uint16_t driver_file_version = 1;
// Larger files are refused without being read.
constexpr std::size_t max_driver_file_size = 16u * 1024 * 1024;

enum class DriverFileStatus {
  ok,
  not_found,  // no regular file of that name, or one that cannot be read
  invalid,    // too large, bad signature, truncated, malformed
  wrong_version,
  not_this_driver,   // the file does not serve this driver at all
  mode_not_offered,  // it serves the driver, but not this mode
};

struct DriverFileEntry {
  int driver;
  std::span<const AdapterMode> modes;
};

// Empty when a value does not fit its field.
std::vector<std::uint8_t> encode_driver_file(std::span<const DriverFileEntry> entries,
                                             std::uint16_t version = driver_file_version);
// On ok, `out` holds the mode as the file describes it.
DriverFileStatus parse_driver_file(std::span<const std::uint8_t> bytes, int driver, int mode, AdapterMode& out);
// Looks for `file_name` in `first_directory` (when not empty, as typed) and
// then in the current directory; the first regular file found is used.
DriverFileStatus find_driver_file(std::string_view file_name, std::string_view first_directory, int driver, int mode,
                                  AdapterMode& out);

}  // namespace platform
