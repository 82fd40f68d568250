// The window's screenshot key: Ctrl+F5 saves the screen as the program draws
// it (its own resolution, not the window's scaled picture) in the user's
// pictures folder, names the file on standard error, and never reaches the
// program. The picture equals the headless device's snap of the same moment.
#include "devices/window/window_screenshot.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "recording/png_image.h"
#include "support/program_run.h"
#include "support/window_session.h"

namespace {

namespace fs = std::filesystem;
using klopf_test::recorded_picture;
using klopf_test::WindowSession;

// A home of the test's own whose user-dirs.dirs names its pictures folder.
struct TestHome {
  fs::path home = klopf_test::fresh_directory("home");
  fs::path pictures = home / "Bilder";
  TestHome() {
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by the test\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  }
  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}};
  }
};

// The pictures in `folder` once there are `count`, waiting for the program
// to write them.
std::vector<fs::path> pictures_in(const fs::path& folder, std::size_t count) {
  std::vector<fs::path> found;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(klopf_test::show_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    found.clear();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() == ".png") found.push_back(it->path());
    }
    if (found.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::sort(found.begin(), found.end());
  return found;
}

void expect_same_picture(const fs::path& file, const platform::RgbImage& expected) {
  platform::RgbImage saved;
  std::string error;
  ASSERT_TRUE(platform::read_png(file, saved, &error)) << file << ": " << error;
  ASSERT_EQ(saved.width, expected.width) << file;
  ASSERT_EQ(saved.height, expected.height) << file;
  long differing = 0;
  for (std::size_t i = 0; i < saved.pixels.size() && i < expected.pixels.size(); ++i) {
    const platform::Rgb &a = saved.pixels[i], &b = expected.pixels[i];
    if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
  }
  EXPECT_EQ(differing, 0) << file << " differs from the headless picture";
}

class WindowScreenshot : public klopf_test::WindowSessionTest {};

TEST_F(WindowScreenshot, CtrlF5SavesTheGraphicsScreenAtItsOwnResolution) {
  const klopf_test::ProgramRun headless = klopf_test::run_program("klopfwerk", "snap menu\nkey 5\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.standard_error;
  const platform::RgbImage menu = recorded_picture(headless.record_dir, "menu");

  const TestHome home;
  WindowSession session("klopfwerk", home.environment());
  ASSERT_EQ(session.problem(), "");
  ASSERT_TRUE(session.wait_until_shows(menu).shown);
  // Twice, soon after each other: two files (the second numbered when both
  // fall into one second). Typed as two strokes of their own: a release and
  // a press of one key that the X server stamps with nearly the same time
  // read as the key's repeat, which takes no screenshot.
  ASSERT_TRUE(session.type({"ctrl+F5"})) << session.x().last_error();
  ASSERT_TRUE(session.type({"ctrl+F5"})) << session.x().last_error();
  const std::vector<fs::path> saved = pictures_in(home.pictures, 2);
  ASSERT_EQ(saved.size(), 2u);
  for (const fs::path& file : saved) {
    EXPECT_EQ(file.filename().string().rfind("klopfwerk-20", 0), 0u) << file;
    expect_same_picture(file, menu);
  }
  ASSERT_TRUE(session.type({"5"})) << session.x().last_error();
  ASSERT_TRUE(session.program().wait(klopf_test::show_seconds));
  const std::string errors = session.program().errors();
  for (const fs::path& file : saved) {
    EXPECT_NE(errors.find("klopfwerk: screenshot saved as " + file.string() + "\n"), std::string::npos) << errors;
  }
}

// On the text screen, and the key never reaches the program: the keys
// before and after it are all it reads.
TEST_F(WindowScreenshot, CtrlF5SavesTheTextScreenAndIsNoKey) {
  klopf_test::RunOptions options;
  options.arguments = {"keys"};
  const klopf_test::ProgramRun headless =
      klopf_test::run_program("klopf_device_probe", "key a\nsnap a\nkey b\nsnap ab\n", options);
  const platform::RgbImage after_a = recorded_picture(headless.record_dir, "a");
  const platform::RgbImage after_b = recorded_picture(headless.record_dir, "ab");

  const TestHome home;
  WindowSession session("klopf_device_probe", home.environment(), {"keys"});
  ASSERT_EQ(session.problem(), "");
  // The cursor stands after the codes and blinks: its cell is left out.
  const klopf_test::SourceRect after_97{3 * 8, 0, 8, 16};
  ASSERT_TRUE(session.type({"a"})) << session.x().last_error();
  ASSERT_TRUE(session.wait_until_shows(after_a, {.except = after_97}).shown);
  ASSERT_TRUE(session.type({"ctrl+F5"})) << session.x().last_error();
  const std::vector<fs::path> saved = pictures_in(home.pictures, 1);
  ASSERT_EQ(saved.size(), 1u);
  expect_same_picture(saved.front(), after_a);

  ASSERT_TRUE(session.type({"b"})) << session.x().last_error();
  const klopf_test::SourceRect after_98{6 * 8, 0, 8, 16};
  EXPECT_TRUE(session.wait_until_shows(after_b, {.except = after_98}).shown);
  ASSERT_TRUE(session.type({"ctrl+Pause"})) << session.x().last_error();
  ASSERT_TRUE(session.program().wait(klopf_test::show_seconds));
  EXPECT_EQ(session.program().output().rfind("97 98 ^C", 0), 0u) << session.program().output();
}

// Where the pictures go: the XDG user directories, as their own tool reads them.
struct FolderCase {
  const char* what;
  const char* user_dirs;    // user-dirs.dirs; null for none
  const char* environment;  // XDG_PICTURES_DIR; null for unset
  const char* expected;     // below the home folder, "" for the home itself; or absolute
};

const FolderCase folder_cases[] = {
    {"configured below home", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", nullptr, "Bilder"},
    {"configured absolute", "  XDG_PICTURES_DIR=\"/srv/pics\"\n", nullptr, "/srv/pics"},
    {"the file before the environment", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", "/elsewhere", "Fotos"},
    {"environment without the file", nullptr, "/from/environment", "/from/environment"},
    {"a relative value is no folder", "XDG_PICTURES_DIR=\"Bilder\"\n", nullptr, ""},
    {"nothing said: home", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", nullptr, ""},
};

// A variable of the test's environment, put back as it was when the test ends.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    const char* value = getenv(name);
    if (value) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(PicturesFolder, FollowsTheUserDirectories) {
  const SavedVariable home_variable("HOME"), config("XDG_CONFIG_HOME"), pictures("XDG_PICTURES_DIR");
  for (const FolderCase& c : folder_cases) {
    const fs::path home = klopf_test::fresh_directory("home");
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    if (c.user_dirs) {
      fs::create_directories(home / ".config");
      std::ofstream(home / ".config/user-dirs.dirs") << c.user_dirs;
    }
    if (c.environment) {
      setenv("XDG_PICTURES_DIR", c.environment, 1);
    } else {
      unsetenv("XDG_PICTURES_DIR");
    }
    const fs::path expected = c.expected[0] == '/' ? fs::path(c.expected) : *c.expected ? home / c.expected : home;
    EXPECT_EQ(platform::pictures_folder(), expected) << c.what;
  }
}

}  // namespace
