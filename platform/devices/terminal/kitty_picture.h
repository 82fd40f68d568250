#pragma once
// The graphics screen through the kitty graphics protocol (exact pixels).
#include <memory>

#include "devices/terminal/terminal_picture.h"

namespace platform {

std::unique_ptr<TerminalPicture> make_kitty_picture();

}  // namespace platform
