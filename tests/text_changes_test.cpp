// Text written in every way the console can, step by step, each step shown
// as the window and the web page show a change (only what they find changed
// is drawn again): after every step each shows the text screen exactly as it
// looks drawn whole.
#include <SDL_surface.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/web/web_screen.h"
#include "devices/window/window_picture.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "rendering/screen_render.h"

namespace {

using platform::machine;

// Hands out each step's keys when the console waits for them.
class StepDevice : public platform::Device {
 public:
  std::string_view name() const override { return "steps"; }
  platform::DeviceAbilities abilities() override { return {true, nullptr}; }
  void screen_changed() override {}
  void poll_input() override {}
  void wait_for_input() override {
    for (char c : keys) machine().keys.push(static_cast<std::uint8_t>(c));
    keys.clear();
  }
  void idle() override {}
  void pause(std::uint32_t ms) override { now += ms; }
  std::uint64_t elapsed_ms() override { return now; }
  ClockTime wall_clock() override { return {12, 0, 0, 0}; }
  void set_tone(int) override {}
  int finish(int exit_code) override { return exit_code; }

  std::string keys;
  std::uint64_t now = 0;
};

struct Step {
  const char* name;
  void (*run)();
};

void write_in_attribute(std::uint8_t attribute, const char* text) {
  // As a colour setting would: the machine's attribute for what follows.
  machine().text.attribute = attribute;
  write_text(text);
  machine().text.attribute = 0x07;
}

void read_a_line() {
  ShortString line;
  read_line(line);
}

void start_graphics() {
  std::int16_t driver = DETECT, mode = 0;
  initgraph(driver, mode, KLOPF_BIN_DIR);
  ASSERT_EQ(graphresult(), grOk);
  write_text(
      "\x81"
      "ber der Grafik");  // the text screen underneath is written too
}

// Every step changes what the screen shows.
const Step steps[] = {
    {"write", [] { write_text("KLOPFWERK \x8E\x99\x9A \xDB\xB0"); }},
    {"write_line", [] { write_line(" Tempo 128"); }},
    {"wrap past column 80",
     [] {
       move_cursor(75, 3);
       write_text("Zeilenumbruch");
     }},
    {"move the cursor", [] { move_cursor(40, 12); }},
    {"control codes", [] { write_text("ab\bc\rd\ne\a"); }},
    {"another attribute", [] { write_in_attribute(0x1E, "gelb auf blau"); }},
    {"blanks in another foreground", [] { write_in_attribute(0x0C, "   x"); }},
    {"the same text again, then one cell",
     [] {
       move_cursor(1, 1);
       write_text("KLOPFWERK");
       move_cursor(30, 1);
       write_text("!");
     }},
    {"line input with erasing", [] { read_a_line(); }},
    {"scroll up from row 25",
     [] {
       move_cursor(1, 25);
       write_line("unten");
       write_line("noch eins");
     }},
    {"the last cell wraps and scrolls",
     [] {
       move_cursor(80, 25);
       write_text("Z");
     }},
    {"clear", [] { clear_screen(); }},
    {"write after clear", [] { write_line("neu"); }},
    {"graphics", [] { start_graphics(); }},
    {"text back after graphics", [] { closegraph(); }},
    {"write after graphics", [] { write_text("weiter"); }},
};

// Twice the graphics screen, and so twice the text screen too.
constexpr int window_width = 2 * 640, window_height = 2 * 480;

struct Surface {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, window_width, window_height, 32, SDL_PIXELFORMAT_XRGB8888);
  Surface() = default;
  ~Surface() { SDL_FreeSurface(surface); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  std::uint32_t at(int x, int y) const {
    return static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xFFFFFF;
  }
};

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
  Surface surface;
  platform::WindowLayout layout = platform::make_window_layout(window_width, window_height, 640, 400);
  SDL_Rect rects[platform::ChangedRegion::max_boxes];
  window.draw(*surface.surface, layout, {}, true, rects);
  // The page's picture, the rows it is given and the cursor it draws itself.
  platform::web::WebScreen page;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(platform::max_width) * platform::max_height * 4);

  page.render(machine(), rgba.data());

  platform::RgbImage expected;
  bool cursor_on = false;
  device_.keys = "Takt 4\b\bx\r";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_FALSE(page.differs(machine())) << "before the step";
    step.run();
    EXPECT_TRUE(page.differs(machine()));
    cursor_on = !cursor_on;
    bool all = false;
    const platform::ChangedRegion region = window.difference(machine(), cursor_on, all);
    EXPECT_TRUE(all || !region.empty());
    window.take(machine(), cursor_on, &region);
    if (all) layout = platform::make_window_layout(window_width, window_height, window.width(), window.height());
    window.draw(*surface.surface, layout, region, all, rects);
    const platform::web::FrameHeader header = page.render(machine(), rgba.data());
    if (machine().graphics_mode) continue;

    ASSERT_EQ(header.width, 640);
    ASSERT_EQ(header.height, 400);
    EXPECT_EQ(header.cursor_column, machine().text.column - 1);
    EXPECT_EQ(header.cursor_row, machine().text.row - 1);
    platform::render_text_screen(machine().text, expected, cursor_on);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(surface.at(layout.frame_x + layout.centre_column(x), layout.frame_y + layout.centre_row(y)),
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
