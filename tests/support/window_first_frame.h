#pragma once
// The first frame a program's window is handed by the X server, watched from
// outside (the display server's damage reports) from the moment the window
// is mapped.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klopf_test {

// Starts `program` with `arguments` on the window device on `display` and
// gives the colour that its window's first frame shows at graphics screen
// pixel (x, y) of a 640x480 screen, as 0xRRGGBB; nothing when no frame comes
// within `seconds`. The program is killed then.
std::optional<std::uint32_t> first_frame_colour(const std::string& display, const std::string& program,
                                                const std::vector<std::string>& arguments, int x, int y, int seconds);

}  // namespace klopf_test
