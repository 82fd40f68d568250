#include "devices/window/window_screenshot.h"

#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string_view>
#include <system_error>

#include "machine/machine.h"
#include "machine/printable_text.h"
#include "machine/program_identity.h"
#include "recording/png_image.h"
#include "rendering/screen_render.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view pictures_key = "XDG_PICTURES_DIR=";
constexpr std::string_view home_variable = "$HOME";
// Screenshots taken within one second get a number after the time.
constexpr int most_in_one_second = 100;

// An empty or relative HOME is passed over in favour of the password database, so the result does
// not depend on the current directory.
fs::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? fs::path(user->pw_dir) : fs::path("/");
}

// A value of user-dirs.dirs: "$HOME/Pictures" or an absolute path, quoted.
fs::path user_dirs_value(std::string_view value, const fs::path& home) {
  // The length test keeps a lone quote from passing as both the opening and the closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
  value = value.substr(1, value.size() - 2);
  // Appended as text, because joining paths with one that starts with a slash would drop the home
  // part: "$HOME/Pictures" with home /home/me gives /home/me/Pictures.
  if (value.substr(0, home_variable.size()) == home_variable) {
    return home.string() + std::string(value.substr(home_variable.size()));
  }
  return value.substr(0, 1) == "/" ? fs::path(value) : fs::path();
}

fs::path configured_pictures_folder(const fs::path& home) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const fs::path config = config_home && *config_home == '/' ? fs::path(config_home) : home / ".config";
  // If the file cannot be opened, the loop below reads no line and the result is empty.
  std::ifstream dirs(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.substr(0, pictures_key.size()) != pictures_key) continue;
    // The first line with the key decides, even when its value turns out unusable.
    return user_dirs_value(text.substr(pictures_key.size()), home);
  }
  return {};
}

std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

// A name no file has yet: PROGRAM-DATE-TIME.png, numbered within a second.
fs::path free_file_name(const fs::path& folder) {
  const std::string stem = std::string(program_invocation_short_name) + "-" + time_stamp();
  fs::path file = folder / (stem + ".png");
  std::error_code error;
  // The unnumbered name counts as the first, so the second picture in a second ends in "-2". With
  // the error code, a failed check counts as "does not exist" instead of throwing.
  for (int number = 2; fs::exists(file, error) && number <= most_in_one_second; ++number) {
    file = folder / (stem + "-" + std::to_string(number) + ".png");
  }
  return file;
}

}  // namespace

fs::path pictures_folder() {
  const fs::path home = home_folder();
  fs::path folder = configured_pictures_folder(home);
  if (folder.empty()) {
    const char* variable = std::getenv("XDG_PICTURES_DIR");
    if (variable && *variable == '/') folder = variable;
  }
  return folder.empty() ? home : folder;
}

void save_window_screenshot() {
  const Machine& m = machine();
  RgbImage image;
  if (m.graphics_mode) {
    render_framebuffer(m.framebuffer, image);
  } else {
    render_text_screen(m.text, image);
  }
  const fs::path folder = pictures_folder();
  std::error_code made;
  fs::create_directories(folder, made);
  const fs::path file = free_file_name(folder);
  std::string error;
  if (made || !write_png(file, image, &error)) {
    std::fprintf(stderr, "%s: the screenshot cannot be saved in %s: %s\n", program_name(),
                 printable_text(folder.string()).c_str(), printable_text(made ? made.message() : error).c_str());
    return;
  }
  std::fprintf(stderr, "%s: screenshot saved as %s\n", program_name(), printable_text(file.string()).c_str());
}

}  // namespace platform
