#pragma once
// The window's screenshot key (Ctrl+F5, as in PC emulators): the screen as
// the program draws it, at its own resolution (not as scaled in the
// window), saved as a PNG with a time-stamped name in the user's pictures
// folder, and a note on standard error naming the file.
#include <filesystem>
#include <string>

namespace platform {

// The pictures folder of the XDG user directories: XDG_PICTURES_DIR of
// user-dirs.dirs in the configuration folder, else of the environment, else
// the home folder.
std::filesystem::path pictures_folder();

void save_window_screenshot();

}  // namespace platform
