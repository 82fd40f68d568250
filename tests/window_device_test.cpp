// The window device: its table of keys, and the real thing in a virtual X
// display: keys typed with xdotool reach the program as PC key codes, and
// the window shows what the headless device records for the same keys.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL_keyboard.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/devices/sdl_key_codes.h"
#include "platform/png_image.h"
#include "tests/support/program_run.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

using klopf_test::read_file;
using platform::PcKey;

// ---------------------------------------------------------------- key table

struct KeyCase {
  SDL_Keycode key;
  std::uint16_t modifiers;
  std::optional<PcKey> expected;
};

TEST(SdlKeyCodes, GivesPcCodesForKeysWithoutCharacters) {
  const KeyCase cases[] = {
      {SDLK_RETURN, KMOD_NONE, PcKey{13, false}},
      {SDLK_KP_ENTER, KMOD_NUM, PcKey{13, false}},
      {SDLK_ESCAPE, KMOD_NONE, PcKey{27, false}},
      {SDLK_BACKSPACE, KMOD_NONE, PcKey{8, false}},
      {SDLK_TAB, KMOD_LSHIFT, PcKey{9, false}},
      {SDLK_a, KMOD_LCTRL, PcKey{1, false}},
      {SDLK_z, KMOD_RCTRL | KMOD_SHIFT, PcKey{26, false}},
      {SDLK_F1, KMOD_NONE, PcKey{59, true}},
      {SDLK_F10, KMOD_NONE, PcKey{68, true}},
      {SDLK_F11, KMOD_NONE, PcKey{133, true}},
      {SDLK_F12, KMOD_NONE, PcKey{134, true}},
      {SDLK_UP, KMOD_NONE, PcKey{72, true}},
      {SDLK_DOWN, KMOD_NONE, PcKey{80, true}},
      {SDLK_LEFT, KMOD_NONE, PcKey{75, true}},
      {SDLK_RIGHT, KMOD_NONE, PcKey{77, true}},
      {SDLK_HOME, KMOD_NONE, PcKey{71, true}},
      {SDLK_END, KMOD_NONE, PcKey{79, true}},
      {SDLK_PAGEUP, KMOD_NONE, PcKey{73, true}},
      {SDLK_PAGEDOWN, KMOD_NONE, PcKey{81, true}},
      {SDLK_INSERT, KMOD_NONE, PcKey{82, true}},
      {SDLK_DELETE, KMOD_NONE, PcKey{83, true}},
      // The keypad moves the cursor while Num Lock is off, and types digits
      // (as text input) while it is on.
      {SDLK_KP_8, KMOD_NONE, PcKey{72, true}},
      {SDLK_KP_PERIOD, KMOD_NONE, PcKey{83, true}},
      {SDLK_KP_8, KMOD_NUM, std::nullopt},
      // Characters come as text input, not from this table.
      {SDLK_a, KMOD_NONE, std::nullopt},
      {SDLK_a, KMOD_SHIFT, std::nullopt},
      {SDLK_SPACE, KMOD_NONE, std::nullopt},
      {SDLK_1, KMOD_NONE, std::nullopt},
      // AltGr reported as Ctrl+Alt types the layout's character (AltGr+Q is @).
      {SDLK_q, KMOD_LCTRL | KMOD_LALT, std::nullopt},
      {SDLK_LSHIFT, KMOD_SHIFT, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(platform::pc_key_for(c.key, c.modifiers), c.expected)
        << SDL_GetKeyName(c.key) << " with modifiers " << c.modifiers;
  }
}

TEST(SdlKeyCodes, KeepsBreakAndFullScreenToThemselves) {
  EXPECT_TRUE(platform::is_break_press(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL));
  EXPECT_FALSE(platform::is_break_press(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE));
  EXPECT_FALSE(platform::is_break_press(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL));
  EXPECT_TRUE(platform::is_full_screen_toggle(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(platform::is_full_screen_toggle(SDLK_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(platform::is_full_screen_toggle(SDLK_RETURN, KMOD_NONE));
}

// ------------------------------------------------------- processes and X

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}


std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

// A process of the test's own, ended (by its pid) when the test is done.
class Child {
 public:
  // `extra_environment` entries replace those of the same name.
  Child(std::vector<std::string> arguments, const std::vector<std::string>& extra_environment,
        const std::filesystem::path& output, int pass_fd = -1) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& extra : extra_environment) {
        if (entry.substr(0, entry.find('=')) == extra.substr(0, extra.find('='))) replaced = true;
      }
      if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (output.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, klopf_test::bin_dir().c_str());
    if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
    std::vector<char*> argv = pointers(arguments), envp = pointers(environment);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Asked to end first, so that Xvfb, say, removes its lock file.
  ~Child() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    if (!wait(5)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code, or nothing when it has not ended within `seconds`.
  std::optional<int> wait(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Runs a short command to its end; its standard output, or nothing on failure.
std::optional<std::string> run(std::vector<std::string> arguments, const std::string& display) {
  const std::filesystem::path output = klopf_test::fresh_directory("command") / "out.txt";
  arguments.insert(arguments.begin(), {"timeout", "30"});
  Child child(arguments, {"DISPLAY=" + display}, output);
  std::optional<int> code = child.wait(40);
  if (code != 0) return std::nullopt;
  return read_file(output);
}

// Xvfb on a display number it picks itself, for the whole test suite.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::filesystem::path log = klopf_test::fresh_directory("xvfb") / "xvfb.log";
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, log, fds[1]);
    close(fds[1]);
    // Xvfb writes its display number when it is ready for clients.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
};

// ------------------------------------------------------------ pictures

// An X window dump (xwd) of a TrueColor window, as RGB.
bool read_xwd(const std::filesystem::path& file, platform::RgbImage& image) {
  const std::string data = read_file(file);
  auto field = [&](std::size_t index) -> std::uint32_t {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + index * 4;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  if (data.size() < 100) return false;
  const std::uint32_t header_size = field(0), width = field(4), height = field(5), byte_order = field(7),
                      bits_per_pixel = field(11), bytes_per_line = field(12), red_mask = field(14),
                      green_mask = field(15), blue_mask = field(16), colour_count = field(19);
  const std::size_t pixels_at = header_size + colour_count * 12;
  if (bits_per_pixel != 32 || data.size() < pixels_at + std::size_t{bytes_per_line} * height) return false;
  auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return static_cast<std::uint8_t>((pixel >> shift) & mask);
  };
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + pixels_at + y * bytes_per_line + x * 4;
      const std::uint32_t pixel = byte_order == 0
                                      ? (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                                         std::uint32_t{p[1]} << 8 | p[0])
                                      : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                         std::uint32_t{p[2]} << 8 | p[3]);
      image.pixels[y * width + x] = {channel(pixel, red_mask), channel(pixel, green_mask), channel(pixel, blue_mask)};
    }
  }
  return true;
}

struct Frame {
  int x, y, width, height;
};

// Where a picture of `width` pixels shows in a window: the largest whole
// multiple of its width that fits at 4:3, centred.
Frame frame_in(int window_width, int window_height, int width) {
  const int multiple = std::min(window_width / width, window_height * 4 / 3 / width);
  const int frame_width = multiple * width, frame_height = frame_width * 3 / 4;
  return {(window_width - frame_width) / 2, (window_height - frame_height) / 2, frame_width, frame_height};
}

struct Comparison {
  int differing = 0;
  std::string first;
};

// Compares the window's picture, sampled at the centre of each source pixel,
// with `expected`; the letterbox around the frame must be black. `skip`
// (in source pixels) is left out: the blinking cursor's cell.
Comparison compare_window(const platform::RgbImage& window, const platform::RgbImage& expected,
                          std::optional<Frame> skip = std::nullopt) {
  Comparison result;
  const Frame frame = frame_in(window.width, window.height, expected.width);
  auto at = [&](int x, int y) { return window.pixels[static_cast<std::size_t>(y) * window.width + x]; };
  auto note = [&](const std::string& what) {
    if (result.differing++ == 0) result.first = what;
  };
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      if (skip && x >= skip->x && x < skip->x + skip->width && y >= skip->y && y < skip->y + skip->height) continue;
      const int wx = frame.x + static_cast<int>((x + 0.5) * frame.width / expected.width);
      const int wy = frame.y + static_cast<int>((y + 0.5) * frame.height / expected.height);
      const platform::Rgb a = at(wx, wy), b = expected.pixels[static_cast<std::size_t>(y) * expected.width + x];
      if (a.r != b.r || a.g != b.g || a.b != b.b) note("source pixel (" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
  }
  for (int y = 0; y < window.height; y += 7) {
    for (int x = 0; x < window.width; x += 7) {
      const bool inside = x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
      const platform::Rgb a = at(x, y);
      if (!inside && (a.r || a.g || a.b)) note("letterbox pixel (" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
  }
  return result;
}

// ------------------------------------------------------------ the tests

// One key for xdotool, the same key in a headless script, and the codes
// the program reads.
struct TypedKey {
  const char* xdotool;
  const char* script;
  const char* codes;
};

constexpr TypedKey typed_keys[] = {
    {"a", "a", "97 "},
    {"shift+a", "A", "65 "},
    {"adiaeresis", "\xC3\xA4", "132 "},
    {"space", "<Space>", "32 "},
    {"Return", "<Enter>", "13 "},
    {"Escape", "<Esc>", "27 "},
    {"BackSpace", "<Backspace>", "8 "},
    {"Tab", "<Tab>", "9 "},
    {"ctrl+b", "<Ctrl-B>", "2 "},
    {"ctrl+z", "<Ctrl-Z>", "26 "},
    // Alt+Enter switches to full screen and back, and is no key.
    {"alt+Return alt+Return", "", ""},
    {"F1", "<F1>", "0 59 "},
    {"F10", "<F10>", "0 68 "},
    {"F11", "<F11>", "0 133 "},
    {"F12", "<F12>", "0 134 "},
    {"Up", "<Up>", "0 72 "},
    {"Down", "<Down>", "0 80 "},
    {"Left", "<Left>", "0 75 "},
    {"Right", "<Right>", "0 77 "},
    {"Home", "<Home>", "0 71 "},
    {"End", "<End>", "0 79 "},
    {"Prior", "<PgUp>", "0 73 "},
    {"Next", "<PgDn>", "0 81 "},
    {"Insert", "<Ins>", "0 82 "},
    {"Delete", "<Del>", "0 83 "},
};

class WindowDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!on_path("Xvfb")) return;
    display_ = new VirtualDisplay();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(on_path("xdotool")) << "xdotool is needed (scripts/install-deps)";
    ASSERT_TRUE(on_path("xwd")) << "xwd (x11-apps) is needed (scripts/install-deps)";
  }

  const std::string& display() const { return display_->name(); }

  // The probe's window, once it is shown.
  std::string window_of(const Child& program) {
    std::optional<std::string> found =
        run({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(program.pid())}, display());
    if (!found) return {};
    return found->substr(0, found->find('\n'));
  }

  void type(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> command{"xdotool", "windowfocus", "--sync", window, "key", "--delay", "20"};
    command.insert(command.end(), keys.begin(), keys.end());
    ASSERT_TRUE(run(command, display())) << "xdotool could not type";
  }

  // Captures the window until it shows `expected` (or 30 s have passed).
  void expect_window_shows(const std::string& window, const platform::RgbImage& expected,
                           std::optional<Frame> skip = std::nullopt) {
    const std::filesystem::path dump = klopf_test::fresh_directory("capture") / "window.xwd";
    Comparison last{-1, "no capture"};
    platform::RgbImage captured;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (run({"xwd", "-silent", "-id", window, "-out", dump.string()}, display()) && read_xwd(dump, captured)) {
        last = compare_window(captured, expected, skip);
        if (last.differing == 0) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::filesystem::path seen = dump.parent_path() / "window.png", wanted = dump.parent_path() / "expected.png";
    platform::write_png(seen, captured);
    platform::write_png(wanted, expected);
    ADD_FAILURE() << "the window never showed the expected picture; last time " << last.differing
                  << " pixels differed, the first at " << last.first << " (see " << seen << " and " << wanted << ")";
  }

  static VirtualDisplay* display_;
};

VirtualDisplay* WindowDevice::display_ = nullptr;

// What the headless device records for the same keys: the snap "screen".
platform::RgbImage headless_picture(const std::string& mode, const std::string& script_keys) {
  klopf_test::RunOptions options;
  options.arguments = {mode};
  klopf_test::ProgramRun run =
      klopf_test::run_program("klopf_device_probe", "key " + script_keys + "\nsnap screen\n", options);
  platform::RgbImage picture;
  std::string error;
  EXPECT_TRUE(platform::read_png(run.record_dir / "screen.png", picture, &error)) << error;
  return picture;
}

TEST_F(WindowDevice, TypedKeysArriveAsPcCodesAndTheWindowShowsTheTextScreen) {
  std::vector<std::string> xdotool_keys;
  std::string script_keys, codes;
  for (const TypedKey& key : typed_keys) {
    std::stringstream words(key.xdotool);
    for (std::string word; words >> word;) xdotool_keys.push_back(word);
    script_keys += key.script;
    codes += key.codes;
  }
  const platform::RgbImage expected = headless_picture("keys", script_keys);
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 400);

  const std::filesystem::path output = klopf_test::fresh_directory("window") / "out.txt";
  Child program({(klopf_test::bin_dir() / "klopf_device_probe").string(), "keys"},
                {"DISPLAY=" + display(), "KLOPF_DISPLAY=window"}, output);
  const std::string window = window_of(program);
  ASSERT_FALSE(window.empty()) << "no window appeared; " << read_file(output.string() + ".err");
  type(window, xdotool_keys);

  // The codes fill the first row and a part of the second: the cursor's
  // cell after them blinks and is left out.
  const int cursor = static_cast<int>(codes.size());
  expect_window_shows(window, expected, Frame{cursor % 80 * 8, cursor / 80 * 16, 8, 16});

  // A window that is not 4:3 shows the picture in a black letterbox (the
  // window stays inside the screen, which is all xwd can capture).
  ASSERT_TRUE(run({"xdotool", "windowsize", "--sync", window, "1400", "1000"}, display()));
  expect_window_shows(window, expected, Frame{cursor % 80 * 8, cursor / 80 * 16, 8, 16});

  // Ctrl+Break ends the program; its last words stay in standard output.
  type(window, {"ctrl+Pause"});
  EXPECT_EQ(program.wait(30), 255);
  const std::string printed = read_file(output);
  // The print trims the blank after the last code of the row.
  EXPECT_EQ(printed.substr(0, printed.find('\n')) + " ", codes.substr(0, 80));
  EXPECT_NE(printed.find("^C"), std::string::npos) << printed;
}

TEST_F(WindowDevice, ShowsTheGraphicsScreenPixelForPixel) {
  const platform::RgbImage expected = headless_picture("picture", "12");
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 480);

  const std::filesystem::path output = klopf_test::fresh_directory("window") / "out.txt";
  Child program({(klopf_test::bin_dir() / "klopf_device_probe").string(), "picture"},
                {"DISPLAY=" + display(), "KLOPF_DISPLAY=window"}, output);
  const std::string window = window_of(program);
  ASSERT_FALSE(window.empty()) << "no window appeared; " << read_file(output.string() + ".err");
  type(window, {"1", "2"});
  expect_window_shows(window, expected);

  // SIGTERM is a break too.
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(30), 255);
}

TEST_F(WindowDevice, ClosingTheWindowIsABreak) {
  const std::filesystem::path output = klopf_test::fresh_directory("window") / "out.txt";
  Child program({(klopf_test::bin_dir() / "klopf_device_probe").string(), "keys"},
                {"DISPLAY=" + display(), "KLOPF_DISPLAY=window"}, output);
  const std::string window = window_of(program);
  ASSERT_FALSE(window.empty()) << "no window appeared; " << read_file(output.string() + ".err");
  const std::filesystem::path closer = klopf_test::bin_dir() / "klopf_close_window";
  ASSERT_TRUE(std::filesystem::exists(closer)) << "built only where the X11 library is installed";
  ASSERT_TRUE(run({closer.string(), window}, display()));
  EXPECT_EQ(program.wait(30), 255);
}

}  // namespace
