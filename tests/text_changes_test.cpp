// Text written in every way the console can, step by step, each step shown
// as the window and the web page show a change (only what they find changed
// is drawn again): after every step each shows the text screen exactly as it
// looks drawn whole.
#include <SDL_surface.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "device_probe/text_writes.h"
#include "devices/web/web_screen.h"
#include "devices/window/window_picture.h"
#include "machine/cp437.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "rendering/screen_render.h"
#include "support/still_device.h"
#include "support/terminal_run.h"

namespace {

using platform::machine;

// Hands out each step's keys when the console waits for them.
class StepDevice : public klopf_test::StillDevice {
 public:
  std::string_view name() const override { return "steps"; }
  void wait_for_input() override {
    for (char c : keys) machine().keys.push(static_cast<std::uint8_t>(c));
    keys.clear();
  }
  void pause(std::uint32_t ms) override { now += ms; }
  std::uint64_t elapsed_ms() override { return now; }

  std::string keys;
  std::uint64_t now = 0;
};

// Twice the graphics screen, and so twice the text screen too.
constexpr int window_width = 2 * 640, window_height = 2 * 480;

// The window's pixel at (x, y), without the unused byte.
std::uint32_t window_pixel(const SDL_Surface& surface, int x, int y) {
  return static_cast<const std::uint32_t*>(surface.pixels)[(y * surface.pitch / 4) + x] & 0xFFFFFF;
}

std::uint32_t packed(platform::Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

class TextChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_machine();
    machine().device = &device_;
  }
  void TearDown() override {
    if (machine().graphics_mode) closegraph();
    reset_machine();
    machine().device = nullptr;
  }
  static void reset_machine() {
    machine().text = platform::TextScreen{};
    machine().graphics_mode = false;
    machine().keys.clear();
  }
  StepDevice device_;
};

TEST_F(TextChanges, EveryWayOfWritingShowsInTheWindowAndOnThePageAsTheWholeScreen) {
  // The window, drawn change by change as its device draws it.
  platform::WindowPicture window;
  const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
      SDL_CreateRGBSurfaceWithFormat(0, window_width, window_height, 32, SDL_PIXELFORMAT_XRGB8888), SDL_FreeSurface);
  ASSERT_NE(surface, nullptr);
  platform::WindowLayout layout = platform::make_window_layout(window_width, window_height, 640, 400);
  SDL_Rect rects[platform::ChangedRegion::max_boxes];
  window.draw(*surface, layout, {}, true, rects);
  // The page's picture, the rows it is given and the cursor it draws itself.
  platform::web::WebScreen page;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(platform::max_width) * platform::max_height * 4);

  page.render(machine(), rgba.data());

  platform::RgbImage expected;
  bool cursor_on = false;
  for (const klopf_test::TextWrite& step : klopf_test::text_writes) {
    SCOPED_TRACE(step.name);
    EXPECT_FALSE(page.differs(machine())) << "before the step";
    device_.keys = step.keys;
    step.run(KLOPF_BIN_DIR);
    EXPECT_TRUE(page.differs(machine()));
    cursor_on = !cursor_on;
    bool all = false;
    const platform::ChangedRegion region = window.difference(machine(), cursor_on, all);
    EXPECT_TRUE(all || !region.empty());
    window.take(machine(), cursor_on, &region);
    if (all) layout = platform::make_window_layout(window_width, window_height, window.width(), window.height());
    window.draw(*surface, layout, region, all, rects);
    const platform::web::FrameHeader header = page.render(machine(), rgba.data());
    if (machine().graphics_mode) continue;

    ASSERT_EQ(header.width, 640);
    ASSERT_EQ(header.height, 400);
    EXPECT_EQ(header.cursor_column, machine().text.column - 1);
    EXPECT_EQ(header.cursor_row, machine().text.row - 1);
    platform::render_text_screen(machine().text, expected, cursor_on);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(
            window_pixel(*surface, layout.frame_x + layout.centre_column(x), layout.frame_y + layout.centre_row(y)),
            packed(expected.at(x, y)))
            << "window at (" << x << ", " << y << ")";
      }
    }
    // The page draws the cursor itself.
    platform::render_text_screen(machine().text, expected, false);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        const std::uint8_t* pixel = rgba.data() + static_cast<std::size_t>((y * 640) + x) * 4;
        const platform::Rgb colour = expected.at(x, y);
        ASSERT_TRUE(pixel[0] == colour.r && pixel[1] == colour.g && pixel[2] == colour.b && pixel[3] == 0xFF)
            << "page at (" << x << ", " << y << ")";
      }
    }
  }
  // Each step ran as meant: the line was taken and the last text is there.
  EXPECT_TRUE(device_.keys.empty());
  EXPECT_EQ(machine().text.cell(1, 2).character, 'w');
}

// The screen of a terminal as the sequences sent to it leave it: the few a
// text screen is drawn with (cursor placing, colours, clearing, the cursor
// shown and hidden); other sequences change no cell here.
class TerminalScreen {
 public:
  struct Cell {
    char32_t character = U' ';
    int foreground = -1, background = -1;  // SGR numbers, -1 the default
    bool operator==(const Cell&) const = default;
  };

  // Takes in what was sent after what it took last; a sequence cut off at
  // the end waits for its rest.
  void take(const std::string& sent) {
    while (taken_ < sent.size()) {
      const std::size_t used = take_one(std::string_view(sent).substr(taken_));
      if (used == 0) return;
      taken_ += used;
    }
  }
  const Cell& at(int at_column, int at_row) const { return cell(at_column, at_row); }
  int column = 1, row = 1;
  bool cursor_shown = true;

 private:
  std::size_t take_one(std::string_view in) {
    const auto byte = static_cast<unsigned char>(in[0]);
    if (byte == 0x1B) return take_escape(in);
    if (byte < 0x20) return 1;
    // One UTF-8 character, put where the cursor is; the cursor stays in the
    // last column, as without line wrap.
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (in.size() < length) return 0;
    char32_t code = length == 1 ? byte : static_cast<char32_t>(byte & (0x3F >> (length - 1)));
    for (std::size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(in[i]) & 0x3F);
    cell(column, row) = {code, foreground_, background_};
    column = std::min(column + 1, platform::text_columns);
    return length;
  }
  Cell& cell(int at_column, int at_row) {
    return cells_[static_cast<std::size_t>(at_row - 1)][static_cast<std::size_t>(at_column - 1)];
  }
  const Cell& cell(int at_column, int at_row) const {
    return cells_[static_cast<std::size_t>(at_row - 1)][static_cast<std::size_t>(at_column - 1)];
  }
  std::size_t take_escape(std::string_view in) {
    if (in.size() < 2) return 0;
    if (in[1] != '[') return 2;
    std::size_t end = 2;
    while (end < in.size() && !(in[end] >= 0x40 && in[end] <= 0x7E)) ++end;
    if (end == in.size()) return 0;
    const std::string_view parameters = in.substr(2, end - 2);
    std::vector<int> numbers;
    for (std::size_t at = 0; at <= parameters.size();) {
      const std::size_t next = std::min(parameters.find(';', at), parameters.size());
      int number = 0;  // an empty or odd parameter counts as 0
      std::from_chars(parameters.data() + at, parameters.data() + next, number);
      numbers.push_back(number);
      at = next + 1;
    }
    switch (in[end]) {
      case 'H':
        row = std::max(numbers[0], 1);
        column = numbers.size() > 1 ? std::max(numbers[1], 1) : 1;
        break;
      case 'J':
        for (auto& line : cells_) line.fill(Cell{U' ', foreground_, background_});
        break;
      case 'm': colours(numbers); break;
      case 'h':
      case 'l':
        if (parameters == "?25") cursor_shown = in[end] == 'h';
        break;
      default: break;
    }
    return end + 1;
  }
  void colours(const std::vector<int>& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const int n = numbers[i];
      if (n == 0) foreground_ = background_ = -1;
      if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) foreground_ = n;
      if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) background_ = n;
      if (n == 38 || n == 48) {  // a colour by number or RGB: not one of the text screen's
        (n == 38 ? foreground_ : background_) = -2;
        i += i + 1 < numbers.size() && numbers[i + 1] == 5 ? std::size_t{2} : std::size_t{4};
      }
    }
  }

  std::array<std::array<Cell, platform::text_columns>, platform::text_rows> cells_{};
  int foreground_ = -1, background_ = -1;
  std::size_t taken_ = 0;
};

// The SGR colour numbers of the PC's 16 colours: black, blue, green, cyan,
// red, magenta, brown, light grey, then the bright ones.
constexpr int sgr_foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int sgr_background_offset = 10;

// Where the terminal's screen differs from the text screen, or "".
std::string difference(const TerminalScreen& terminal, const platform::TextScreen& text) {
  for (int row = 1; row <= platform::text_rows; ++row) {
    for (int column = 1; column <= platform::text_columns; ++column) {
      const platform::TextCell& cell = text.cell(column, row);
      const TerminalScreen::Cell expected{cell.character == 0 ? U' ' : platform::cp437_to_unicode[cell.character],
                                          sgr_foreground[cell.attribute & 0x0F],
                                          sgr_foreground[cell.attribute >> 4] + sgr_background_offset};
      const TerminalScreen::Cell& shown = terminal.at(column, row);
      if (!(shown == expected)) {
        return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ") shows character " +
               std::to_string(static_cast<std::uint32_t>(shown.character)) + " in " + std::to_string(shown.foreground) +
               ";" + std::to_string(shown.background);
      }
    }
  }
  if (!terminal.cursor_shown || terminal.column != text.column || terminal.row != text.row) {
    return "the cursor at (" + std::to_string(terminal.column) + ", " + std::to_string(terminal.row) + ")" +
           (terminal.cursor_shown ? "" : ", hidden");
  }
  return "";
}

// PC codes typed as a terminal sends them: Backspace as DEL, Enter as CR.
std::string as_terminal_sends(std::string_view keys) {
  std::string bytes(keys);
  for (char& c : bytes) c = c == '\b' ? '\x7f' : c;
  return bytes;
}

TEST_F(TextChanges, EveryWayOfWritingShowsOnTheTerminalAsTheTextScreen) {
  // The same steps in the probe on a terminal, each after a key, and here,
  // where the text screen after each is what the terminal must show.
  klopf_test::TerminalRunOptions options;
  options.arguments = {"texts"};
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "blocks"}};
  klopf_test::TerminalRun run("klopf_device_probe", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[?25h"));
  TerminalScreen terminal;
  for (const klopf_test::TextWrite& step : klopf_test::text_writes) {
    SCOPED_TRACE(step.name);
    device_.keys = step.keys;
    step.run(KLOPF_BIN_DIR);
    std::string typed = "n";
    run.type(typed.append(as_terminal_sends(step.keys)));
    if (machine().graphics_mode) continue;
    std::string differs;
    const bool same = run.terminal().collect_until(
        [&] {
          terminal.take(run.output());
          differs = difference(terminal, machine().text);
          return differs.empty();
        },
        30);
    ASSERT_TRUE(same) << differs;
  }
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
}

TEST_F(TextChanges, AScreenPutInPlaceWholeIsFoundChangedWhereverItDiffers) {
  // A look taken after many writes, then a screen put in place that was
  // saved before them (as the text screen comes back after graphics):
  // every row counts as written, none is taken for seen.
  platform::TextLook look;
  write_text("vorher");
  const platform::TextScreen saved = machine().text;
  for (int i = 0; i < 100; ++i) write_text("x");
  look.looked(machine().text);
  machine().text = saved;
  platform::TextChanges changes;
  look.find(machine().text, changes);
  EXPECT_TRUE(changes.any);
  EXPECT_TRUE(changes.cursor_moved);
  EXPECT_FALSE(changes.cell[0][0]);  // "v" where "v" was
  EXPECT_TRUE(changes.cell[0][6]);   // a blank where an "x" was
  EXPECT_TRUE(changes.row[1]);
  EXPECT_FALSE(changes.row[2]);
  look.looked(machine().text);
  EXPECT_FALSE(look.differs(machine().text));
}

}  // namespace
