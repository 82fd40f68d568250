#include "graphics/adapters.h"

#include "platform/pc_types.h"

namespace platform {
namespace {

using Palette = std::array<std::uint8_t, 16>;

// Unused entries of palettes with fewer than 16 colours repeat the identity;
// the colour mask keeps stored indices below the colour count anyway.
constexpr Palette identity = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr Palette cga_palette_0 = {0, 10, 12, 14, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr Palette cga_palette_1 = {0, 11, 13, 15, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr Palette cga_palette_2 = {0, 3, 5, 7, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr Palette cga_palette_3 = {0, 2, 4, 6, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Two colours: black (or the background colour) and white.
constexpr Palette mono = {0, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

constexpr AdapterMode cga_modes[] = {
    {320, 200, 4, cga_palette_0}, {320, 200, 4, cga_palette_1}, {320, 200, 4, cga_palette_2},
    {320, 200, 4, cga_palette_3}, {640, 200, 2, mono},
};
constexpr AdapterMode mcga_modes[] = {
    {320, 200, 4, cga_palette_0}, {320, 200, 4, cga_palette_1}, {320, 200, 4, cga_palette_2},
    {320, 200, 4, cga_palette_3}, {640, 200, 2, mono},          {640, 480, 2, mono},
};
constexpr AdapterMode ega_modes[] = {{640, 200, 16, identity}, {640, 350, 16, identity}};
// The 4-colour mode shows stored 0..3 as standard colours 0..3, so a colour
// below 4 looks the same as on the 16-colour modes.
constexpr AdapterMode ega64_modes[] = {{640, 200, 16, identity}, {640, 350, 4, identity}};
constexpr AdapterMode egamono_modes[] = {{640, 350, 2, mono}};
constexpr AdapterMode ibm8514_modes[] = {{640, 480, 256, identity}, {1024, 768, 256, identity}};
constexpr AdapterMode herc_modes[] = {{720, 348, 2, mono}};
constexpr AdapterMode att_modes[] = {
    {320, 200, 4, cga_palette_0}, {320, 200, 4, cga_palette_1}, {320, 200, 4, cga_palette_2},
    {320, 200, 4, cga_palette_3}, {640, 200, 2, mono},          {640, 400, 2, mono},
};
constexpr AdapterMode vga_modes[] = {{640, 200, 16, identity}, {640, 350, 16, identity}, {640, 480, 16, identity}};
constexpr AdapterMode pc3270_modes[] = {{720, 350, 2, mono}};

constexpr std::string_view no_adapter_name = "none";

constexpr Adapter adapter_table[] = {
    {CGA, "cga", "CGA", 4, cga_modes},
    {MCGA, "mcga", "CGA", 5, mcga_modes},
    {EGA, "ega", "EGAVGA", 1, ega_modes},
    {EGA64, "ega64", "EGAVGA", 0, ega64_modes},
    {EGAMONO, "egamono", "EGAVGA", 0, egamono_modes},
    {IBM8514, "ibm8514", "IBM8514", 0, ibm8514_modes},
    {HERCMONO, "herc", "HERC", 0, herc_modes},
    {ATT400, "att400", "ATT", 5, att_modes},
    {VGA, "vga", "EGAVGA", 2, vga_modes},
    {PC3270, "pc3270", "PC3270", 0, pc3270_modes},
};

}  // namespace

std::span<const Adapter> adapters() { return adapter_table; }

const Adapter* adapter_of(int driver) {
  for (const Adapter& adapter : adapter_table) {
    if (adapter.driver == driver) return &adapter;
  }
  return nullptr;
}

const AdapterMode* adapter_mode(int driver, int mode) {
  const Adapter* adapter = adapter_of(driver);
  if (!adapter || mode < 0 || mode >= static_cast<int>(adapter->modes.size())) return nullptr;
  return &adapter->modes[static_cast<std::size_t>(mode)];
}

std::optional<std::int16_t> adapter_from_name(std::string_view name) {
  if (name == no_adapter_name) return std::int16_t{0};
  for (const Adapter& adapter : adapter_table) {
    if (adapter.name == name) return adapter.driver;
  }
  return std::nullopt;
}

std::string accepted_adapter_names() {
  // The default first, "none" last, as the settings table lists them.
  std::string names(adapter_of(VGA)->name);
  for (const Adapter& adapter : adapter_table) {
    if (adapter.driver != VGA) names += ", " + std::string(adapter.name);
  }
  return names + ", " + std::string(no_adapter_name);
}

std::string driver_file_name(int driver) {
  const Adapter* adapter = adapter_of(driver);
  if (!adapter) return {};
  return std::string(adapter->file_stem) + ".GFX";
}

}  // namespace platform
