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

// Which drivers each card can run, as the real cards behaved: the colour
// cards after the CGA all keep its modes; MCGA and VGA add their own; an EGA
// with 256 KB also runs the 64 KB driver, but a 64 KB card cannot hold the
// full EGA's 640x350 16-colour screen; the VGA runs everything the EGA and
// MCGA ran, except the monochrome EGA mode, which needs a monochrome display;
// an IBM 8514 works beside a VGA, which runs the rest; the AT&T and 3270 PC
// cards are CGA-compatible. Monochrome cards (Hercules, EGA on a monochrome
// display) run only their own driver.
constexpr std::int16_t cga_runs[] = {CGA};
constexpr std::int16_t mcga_runs[] = {CGA, MCGA};
constexpr std::int16_t ega_runs[] = {CGA, EGA, EGA64};
constexpr std::int16_t ega64_runs[] = {CGA, EGA64};
constexpr std::int16_t egamono_runs[] = {EGAMONO};
constexpr std::int16_t ibm8514_runs[] = {CGA, MCGA, EGA, EGA64, IBM8514, VGA};
constexpr std::int16_t herc_runs[] = {HERCMONO};
constexpr std::int16_t att_runs[] = {CGA, ATT400};
constexpr std::int16_t vga_runs[] = {CGA, MCGA, EGA, EGA64, VGA};
constexpr std::int16_t pc3270_runs[] = {CGA, PC3270};

constexpr bool colour = false, monochrome = true;

constexpr std::string_view no_adapter_name = "none";

constexpr Adapter adapter_table[] = {
    {CGA, "cga", "CGA", 4, cga_modes, cga_runs, colour},
    {MCGA, "mcga", "CGA", 5, mcga_modes, mcga_runs, colour},
    {EGA, "ega", "EGAVGA", 1, ega_modes, ega_runs, colour},
    {EGA64, "ega64", "EGAVGA", 0, ega64_modes, ega64_runs, colour},
    {EGAMONO, "egamono", "EGAVGA", 0, egamono_modes, egamono_runs, monochrome},
    {IBM8514, "ibm8514", "IBM8514", 0, ibm8514_modes, ibm8514_runs, colour},
    {HERCMONO, "herc", "HERC", 0, herc_modes, herc_runs, monochrome},
    {ATT400, "att400", "ATT", 5, att_modes, att_runs, colour},
    {VGA, "vga", "EGAVGA", 2, vga_modes, vga_runs, colour},
    {PC3270, "pc3270", "PC3270", 0, pc3270_modes, pc3270_runs, colour},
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

bool adapter_runs(int adapter, int driver) {
  const Adapter* card = adapter_of(adapter);
  if (!card) return false;
  for (std::int16_t runnable : card->runs) {
    if (runnable == driver) return true;
  }
  return false;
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
