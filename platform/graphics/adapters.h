#pragma once
// The display adapters the platform can emulate: for each graphics driver
// number its modes (resolution, colour count, how stored colour indices show
// as standard colours), the mode detection reports, and the driver file that
// serves it. The driver files are written from this table at build time.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct AdapterMode {
  int width;
  int height;
  int colours;  // 2, 4, 16 or 256
  // Stored index (low four bits) -> standard colour 0..15.
  std::array<std::uint8_t, 16> palette;
};

struct Adapter {
  std::int16_t driver;         // CGA..PC3270
  std::string_view name;       // as KLOPF_ADAPTER spells it
  std::string_view file_stem;  // driver file without ".GFX"
  std::int16_t detected_mode;
  std::span<const AdapterMode> modes;
  // The drivers this card's hardware can run: its own and those of the cards
  // it is compatible with. Any other driver finds no hardware.
  std::span<const std::int16_t> runs;
  // The card drives a monochrome display: one phosphor colour, no palette.
  bool monochrome_display;
};

// The ten adapters, in driver number order.
std::span<const Adapter> adapters();
// Null for a driver number without an adapter (0, negative, above 10).
const Adapter* adapter_of(int driver);
// Null when `mode` is not one of the driver's modes.
const AdapterMode* adapter_mode(int driver, int mode);
// Whether the card `adapter` (a driver number) can run `driver`.
bool adapter_runs(int adapter, int driver);

// KLOPF_ADAPTER's value -> driver number (0 for "none"); empty when unknown.
std::optional<std::int16_t> adapter_from_name(std::string_view name);
// "vga, cga, ...": for the error message on an unknown name.
std::string accepted_adapter_names();

// "EGAVGA.GFX" for driver 9; empty for a driver number without an adapter.
std::string driver_file_name(int driver);

}  // namespace platform
