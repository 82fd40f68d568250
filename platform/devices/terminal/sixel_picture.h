#pragma once
// The graphics screen as sixel images (exact geometry, the 16 colours).
#include <memory>

#include "devices/terminal/terminal_picture.h"

namespace platform {

std::unique_ptr<TerminalPicture> make_sixel_picture();

}  // namespace platform
