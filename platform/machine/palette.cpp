#include "machine/framebuffer.h"

namespace platform {

// The 16 colours of the PC's colour adapters: full intensity is 0xAA, the
// bright half adds 0x55, and colour 6 is brown rather than dark yellow.
const std::array<Rgb, 16> standard_palette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

// A green phosphor, as on IBM's monochrome display that Hercules and
// monochrome EGA cards drove: off, normal and bright.
constexpr Rgb phosphor_off = {0x00, 0x00, 0x00};
constexpr Rgb phosphor_normal = {0x22, 0xAA, 0x22};
constexpr Rgb phosphor_bright = {0x44, 0xFF, 0x44};
const std::array<Rgb, 16> phosphor_palette = {{
    phosphor_off,
    phosphor_normal,
    phosphor_normal,
    phosphor_normal,
    phosphor_normal,
    phosphor_normal,
    phosphor_normal,
    phosphor_normal,
    phosphor_bright,
    phosphor_bright,
    phosphor_bright,
    phosphor_bright,
    phosphor_bright,
    phosphor_bright,
    phosphor_bright,
    phosphor_bright,
}};

}  // namespace platform
