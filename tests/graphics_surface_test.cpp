// The graphics layer through its public calls: start-up per adapter, the
// defaults, colours per mode, settings, errors and their messages, the text
// screen around graphics mode, and the call trace.
#include "platform/graphics_surface.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/adapters.h"
#include "graphics/stroke_font.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "recording/call_trace.h"
#include "rendering/screen_render.h"
#include "support/program_run.h"
#include "support/still_device.h"

namespace {

using platform::machine;
namespace fs = std::filesystem;

// Counts what the graphics layer tells the device.
class CountingDevice : public klopf_test::StillDevice {
 public:
  explicit CountingDevice(bool graphics) : graphics_(graphics) {}
  std::string_view name() const override { return "counting"; }
  platform::DeviceAbilities abilities() override { return {graphics_, nullptr}; }
  void screen_changed() override { ++changes; }
  int changes = 0;

 private:
  bool graphics_;
};

class LineCollector : public platform::CallRecorder {
 public:
  // Without the leading time stamp.
  void record(std::string_view line) override {
    // Cuts after the first space, so "1500 setcolor 3" becomes "setcolor 3". A line without a
    // space is kept whole.
    const std::size_t space = line.find(' ');
    lines.emplace_back(line.substr(space == std::string_view::npos ? 0 : space + 1));
  }
  std::vector<std::string> lines;
};

// Each test starts on the text screen with a VGA adapter and no device, in
// the build's bin directory, and leaves things so.
class Graphics : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    reset();
  }
  void TearDown() override {
    reset();
    fs::current_path(home_);
  }
  static void reset() {
    // Devices and recorders are locals of the test bodies and are already destroyed when TearDown
    // runs, so both pointers are cleared before closegraph could use them.
    machine().device = nullptr;
    machine().recorder = nullptr;
    // Outside graphics mode closegraph reports grNoInitGraph, so it is called only when there is a
    // mode to leave.
    if (machine().graphics_mode) closegraph();
    machine().adapter = VGA;
    // Reading the result clears it, so an error left by one test cannot show up in the next.
    graphresult();
  }
  // Starts graphics with the driver files of the build.
  static std::int16_t start(std::int16_t driver = DETECT, std::int16_t mode = 0) {
    // initgraph writes the detected driver and mode into its arguments, here the local copies.
    // Tests that check those values call initgraph themselves. Returning graphresult also clears
    // the error.
    initgraph(driver, mode, KLOPF_BIN_DIR);
    return graphresult();
  }
  static std::uint8_t pixel(int x, int y) { return machine().framebuffer.at(x, y); }
  // The standard colour a pixel shows as.
  static int shown(int x, int y) {
    const platform::Framebuffer& f = machine().framebuffer;
    // Index 0 shows the background colour and other indexes go through the mode's palette by their
    // low four bits. In the 256-colour mode a stored 200 (binary 11001000) therefore looks up
    // entry 8.
    const std::uint8_t index = f.at(x, y);
    return index == 0 ? f.background : f.mode_palette[index & 15];
  }

 private:
  fs::path home_;
};

// The values expected on one adapter. The maxima are the last valid coordinate and colour, so a
// 640 by 480 mode with 16 colours has 639, 479 and 15.
struct AdapterCase {
  const char* name;
  std::int16_t driver, detected_mode;
  int max_x, max_y, max_colour;
};
// GoogleTest finds this by argument-dependent lookup and prints the adapter's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const AdapterCase& c, std::ostream* out) { *out << c.name; }

class Adapters : public Graphics, public testing::WithParamInterface<AdapterCase> {};

TEST_P(Adapters, DetectAndStartInTheDetectedMode) {
  const AdapterCase& c = GetParam();
  machine().adapter = *platform::adapter_from_name(c.name);
  // Marks the text screen and moves its cursor away from the top left, so that the checks after
  // closegraph can tell a restored screen from a blank one.
  machine().text.cell(5, 5).character = 'Q';
  machine().text.column = 40;
  machine().text.row = 20;

  // 99 is not an expected driver or mode in any case, so the checks pass only if detectgraph
  // really writes both variables.
  std::int16_t driver = 99, mode = 99;
  detectgraph(driver, mode);
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(driver, c.driver);
  EXPECT_EQ(mode, c.detected_mode);

  // With DETECT the mode passed in does not count: 0 goes in, and on a VGA adapter 2 comes back.
  driver = DETECT;
  mode = 0;
  initgraph(driver, mode, KLOPF_BIN_DIR);
  ASSERT_EQ(graphresult(), grOk);
  EXPECT_EQ(driver, c.driver);
  EXPECT_EQ(mode, c.detected_mode);
  EXPECT_TRUE(machine().graphics_mode);
  EXPECT_EQ(getmaxx(), c.max_x);
  EXPECT_EQ(getmaxy(), c.max_y);
  EXPECT_EQ(getmaxcolor(), c.max_colour);
  EXPECT_EQ(graphresult(), grOk);
  const platform::Framebuffer& f = machine().framebuffer;
  EXPECT_EQ(f.background, 0);
  // Closing graphics leaves the old picture in the framebuffer, so the start itself has to clear
  // all width times height pixels.
  EXPECT_TRUE(std::all_of(f.pixels, f.pixels + f.width * f.height, [](std::uint8_t p) { return p == 0; }));
  // Console output over the picture starts in the top-left cell.
  EXPECT_EQ(machine().text.column, 1);
  EXPECT_EQ(machine().text.row, 1);

  closegraph();
  EXPECT_FALSE(machine().graphics_mode);
  EXPECT_EQ(machine().text.cell(5, 5).character, 'Q');
  EXPECT_EQ(machine().text.column, 40);
  EXPECT_EQ(machine().text.row, 20);
  // reset() does not touch the text screen, so the marked cell and the moved cursor are put back
  // here for the tests that follow.
  machine().text = platform::TextScreen{};
}

// The detected mode is not always the largest one: ibm8514 is detected in mode 0 with 640 by 480,
// although its mode 1 has 1024 by 768. The lambda makes the adapter's name part of the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Graphics, Adapters,
    testing::Values(AdapterCase{"cga", CGA, 4, 639, 199, 1}, AdapterCase{"mcga", MCGA, 5, 639, 479, 1},
                    AdapterCase{"ega", EGA, 1, 639, 349, 15}, AdapterCase{"ega64", EGA64, 0, 639, 199, 15},
                    AdapterCase{"egamono", EGAMONO, 0, 639, 349, 1}, AdapterCase{"ibm8514", IBM8514, 0, 639, 479, 255},
                    AdapterCase{"herc", HERCMONO, 0, 719, 347, 1}, AdapterCase{"att400", ATT400, 5, 639, 399, 1},
                    AdapterCase{"vga", VGA, 2, 639, 479, 15}, AdapterCase{"pc3270", PC3270, 0, 719, 349, 1}),
    [](const testing::TestParamInfo<AdapterCase>& tested) { return std::string(tested.param.name); });

// The modes are started one after another without closegraph between them, so each start also has
// to replace the size and colour count of the mode before it.
TEST_F(Graphics, EveryModeOfEveryDriverStartsWithItsSize) {
  struct Mode {
    std::int16_t driver, mode;
    int width, height, colours;
  };
  const Mode modes[] = {
      {CGA, 0, 320, 200, 4},      {CGA, 1, 320, 200, 4},     {CGA, 2, 320, 200, 4},       {CGA, 3, 320, 200, 4},
      {CGA, 4, 640, 200, 2},      {MCGA, 0, 320, 200, 4},    {MCGA, 3, 320, 200, 4},      {MCGA, 4, 640, 200, 2},
      {MCGA, 5, 640, 480, 2},     {EGA, 0, 640, 200, 16},    {EGA, 1, 640, 350, 16},      {EGA64, 0, 640, 200, 16},
      {EGA64, 1, 640, 350, 4},    {EGAMONO, 0, 640, 350, 2}, {IBM8514, 0, 640, 480, 256}, {IBM8514, 1, 1024, 768, 256},
      {HERCMONO, 0, 720, 348, 2}, {ATT400, 0, 320, 200, 4},  {ATT400, 4, 640, 200, 2},    {ATT400, 5, 640, 400, 2},
      {VGA, 0, 640, 200, 16},     {VGA, 1, 640, 350, 16},    {VGA, 2, 640, 480, 16},      {PC3270, 0, 720, 350, 2},
  };
  for (const Mode& m : modes) {
    machine().adapter = m.driver;  // each on its own card
    ASSERT_EQ(start(m.driver, m.mode), grOk) << m.driver << " " << m.mode;
    // getmaxx, getmaxy and getmaxcolor return the last valid value, so 1 is added to compare with
    // sizes and counts: 319 + 1 is 320.
    EXPECT_EQ(getmaxx() + 1, m.width) << m.driver << " " << m.mode;
    EXPECT_EQ(getmaxy() + 1, m.height) << m.driver << " " << m.mode;
    EXPECT_EQ(getmaxcolor() + 1, m.colours) << m.driver << " " << m.mode;
  }
}

TEST_F(Graphics, ModesAndDriversThatDoNotExistAreInvalidModes) {
  const std::int16_t cases[][2] = {{VGA, 3}, {VGA, -1}, {CGA, 5}, {HERCMONO, 1}, {11, 0}, {-5, 0}};
  for (const auto& c : cases) {
    // Each driver gets its own card, so that a refusal is about the mode and not about missing
    // hardware. A number that adapter_of does not know cannot be a card, and VGA takes its place.
    machine().adapter = platform::adapter_of(c[0]) ? c[0] : std::int16_t{VGA};
    EXPECT_EQ(start(c[0], c[1]), grInvalidMode) << c[0] << " " << c[1];
    EXPECT_FALSE(machine().graphics_mode);
  }
  EXPECT_EQ(grapherrormsg(grInvalidMode).view(), "Invalid graphics mode for selected driver");
}

// Each card runs its own driver and those of the cards it is compatible
// with; any other driver finds no hardware it can drive.
TEST_F(Graphics, EachAdapterRunsOnlyTheDriversItsHardwareCan) {
  const std::int16_t drivers[] = {CGA, MCGA, EGA, EGA64, EGAMONO, IBM8514, HERCMONO, ATT400, VGA, PC3270};
  struct Runs {
    const char* adapter;
    std::vector<std::int16_t> drivers;
  };
  const Runs table[] = {
      {"cga", {CGA}},
      {"mcga", {CGA, MCGA}},
      {"ega", {CGA, EGA, EGA64}},
      {"ega64", {CGA, EGA64}},
      {"egamono", {EGAMONO}},
      {"ibm8514", {CGA, MCGA, EGA, EGA64, IBM8514, VGA}},
      {"herc", {HERCMONO}},
      {"att400", {CGA, ATT400}},
      {"vga", {CGA, MCGA, EGA, EGA64, VGA}},
      {"pc3270", {CGA, PC3270}},
  };
  for (const Runs& row : table) {
    for (std::int16_t driver : drivers) {
      // The ten adapters and ten drivers make 100 pairs, of which the table lets 25 start; the
      // other 75 must give grNotDetected. The relation is not symmetric: an ega card runs EGA64,
      // but an ega64 card does not run EGA.
      const bool runs = std::find(row.drivers.begin(), row.drivers.end(), driver) != row.drivers.end();
      SCOPED_TRACE(std::string(row.adapter) + " with driver " + std::to_string(driver));
      machine().adapter = *platform::adapter_from_name(row.adapter);
      // Each of these drivers has a mode 0, so a failure here can come only from the hardware
      // check.
      std::int16_t d = driver, mode = 0;
      initgraph(d, mode, KLOPF_BIN_DIR);
      EXPECT_EQ(graphresult(), runs ? grOk : grNotDetected);
      EXPECT_EQ(machine().graphics_mode, runs);
      // Back to the text screen, so that the graphics_mode check of the next pair tells about its
      // own initgraph and not about this one.
      if (machine().graphics_mode) closegraph();
    }
  }
}

TEST_F(Graphics, NoAdapterIsNotDetected) {
  // Adapter 0 stands for no graphics card. Detection then reports the failure twice, in the driver
  // variable and through graphresult.
  machine().adapter = 0;
  std::int16_t driver = DETECT, mode = 0;
  detectgraph(driver, mode);
  EXPECT_EQ(driver, grNotDetected);
  EXPECT_EQ(graphresult(), grNotDetected);
  // detectgraph has just stored the error code in driver, so DETECT must be set again before
  // initgraph is tried.
  driver = DETECT;
  initgraph(driver, mode, KLOPF_BIN_DIR);
  EXPECT_EQ(driver, grNotDetected);
  EXPECT_EQ(graphresult(), grNotDetected);
  EXPECT_EQ(start(VGA, 2), grNotDetected) << "asking for a driver by number needs hardware too";
  EXPECT_FALSE(machine().graphics_mode);
  EXPECT_EQ(grapherrormsg(grNotDetected).view(), "Graphics hardware not detected");
}

TEST_F(Graphics, ADeviceWithoutGraphicsHasNoAdapter) {
  CountingDevice terminal(false);
  // The fixture leaves a VGA adapter in the machine; what the attached device can do takes
  // precedence over it.
  machine().device = &terminal;
  std::int16_t driver = DETECT, mode = 0;
  detectgraph(driver, mode);
  EXPECT_EQ(driver, grNotDetected);
  EXPECT_EQ(graphresult(), grNotDetected);
}

// Draws without making any setting first, so the pixels show the defaults themselves. The shapes
// lie apart from each other, which lets each probe belong to one call.
TEST_F(Graphics, StartUpDefaults) {
  ASSERT_EQ(start(), grOk);
  line(0, 0, 9, 0);       // drawing colour 15, solid, thin
  bar(0, 2, 3, 4);        // solid fill in 15, no outline
  rectangle(5, 2, 9, 4);  // thin
  outtextxy(0, 8, "Ab");
  for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(x, 0), 15) << x;
  for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(x, 1), 0) << x;
  EXPECT_EQ(pixel(3, 4), 15);
  EXPECT_EQ(pixel(7, 3), 0);
  EXPECT_EQ(pixel(9, 3), 15);
  // Font 0 at size 1, left/top justified, in colour 15.
  auto expected = std::make_unique<platform::Framebuffer>();
  platform::TextStyle style;
  style.font = 0;
  style.size = 1;
  style.horizontal = 0;
  style.vertical = 2;
  // Draws the same text directly, with the expected defaults spelled out, into a separate empty
  // framebuffer. The comparison then needs no glyph shapes written into the test.
  platform::draw_text(*expected, 0, 8, "Ab", style, 15);
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(x, y), expected->at(x, y)) << x << "," << y;
  EXPECT_EQ(graphresult(), grOk);
}

TEST_F(Graphics, ColoursAreStoredAndShownAsTheModeAllows) {
  struct ColourCase {
    std::int16_t driver, mode;
    int colour;
    int stored, shown;
  };
  // The stored value is the colour cut to the bits the mode has: 14 & 3 is 2 in a four-colour
  // mode, 7 & 1 is 1 in a two-colour mode, and -1 & 15 is 15. The shown value is that index looked
  // up in the mode's palette, so CGA mode 1 shows the stored 2 as 13.
  const ColourCase cases[] = {
      {VGA, 2, 14, 14, 14},    {VGA, 2, 31, 15, 15}, {VGA, 2, -1, 15, 15},      {CGA, 1, 14, 2, 13},
      {CGA, 0, 1, 1, 10},      {CGA, 2, 3, 3, 7},    {CGA, 3, 2, 2, 4},         {CGA, 4, 7, 1, 15},
      {HERCMONO, 0, 14, 0, 0}, {EGA64, 1, 14, 2, 2}, {IBM8514, 0, 200, 200, 8},
  };
  for (const ColourCase& c : cases) {
    machine().adapter = c.driver;
    ASSERT_EQ(start(c.driver, c.mode), grOk);
    setcolor(c.colour);
    // A line that starts and ends at the same point still sets that one pixel.
    line(0, 0, 0, 0);
    EXPECT_EQ(pixel(0, 0), c.stored) << c.driver << "/" << c.mode << " colour " << c.colour;
    EXPECT_EQ(shown(0, 0), c.shown) << c.driver << "/" << c.mode << " colour " << c.colour;
  }
}

TEST_F(Graphics, BackgroundColourShowsAtOnceOnEveryIndex0Pixel) {
  CountingDevice window(true);
  machine().device = &window;
  ASSERT_EQ(start(), grOk);
  setfillstyle(1, 4);
  bar(0, 0, 9, 9);
  // The bar has already notified the device, so the count starts again here to see setbkcolor
  // alone.
  window.changes = 0;
  // Only the low four bits count: 19 & 15 is 3, which is the cyan expected below.
  setbkcolor(19);
  EXPECT_EQ(window.changes, 1);
  platform::RgbImage image;
  platform::render_framebuffer(machine().framebuffer, image);
  const platform::Rgb cyan = platform::standard_palette[3], red = platform::standard_palette[4];
  const platform::Rgb at_background = image.at(20, 20);
  const platform::Rgb in_bar = image.at(5, 5);
  EXPECT_EQ((std::array{at_background.r, at_background.g, at_background.b}), (std::array{cyan.r, cyan.g, cyan.b}));
  EXPECT_EQ((std::array{in_bar.r, in_bar.g, in_bar.b}), (std::array{red.r, red.g, red.b}));
  EXPECT_EQ(pixel(20, 20), 0) << "the pixels themselves stay";
}

// A monochrome card drives a one-colour screen: its pixels are dark or lit
// in the phosphor's colour, whatever setbkcolor asks for. Two-colour modes of
// colour cards keep showing the background colour.
TEST_F(Graphics, MonochromeCardsShowTheirPhosphorNotColours) {
  struct Case {
    const char* adapter;
    bool monochrome;
  };
  // All four cards are detected in a two-colour mode, so the number of colours cannot be what
  // separates the phosphor screens from the others.
  const Case cases[] = {{"herc", true}, {"egamono", true}, {"cga", false}, {"pc3270", false}};
  const platform::Rgb off = platform::phosphor_palette[0], lit = platform::phosphor_palette[15];
  EXPECT_TRUE(off.r == 0 && off.g == 0 && off.b == 0) << "dark where nothing is drawn";
  EXPECT_TRUE(lit.g > lit.r && lit.r == lit.b) << "one green phosphor";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    machine().adapter = *platform::adapter_from_name(c.adapter);
    std::int16_t driver = DETECT, mode = 0;
    initgraph(driver, mode, KLOPF_BIN_DIR);
    ASSERT_EQ(graphresult(), grOk);
    setbkcolor(3);
    setcolor(1);
    line(0, 0, 9, 0);
    platform::RgbImage image;
    platform::render_framebuffer(machine().framebuffer, image);
    // The line covers (0, 0) to (9, 0), so the first point is drawn and (5, 5) is still
    // background.
    const platform::Rgb drawn = image.at(0, 0), empty = image.at(5, 5);
    const platform::Rgb expected_empty = c.monochrome ? off : platform::standard_palette[3];
    // On the colour cards the drawn index 1 shows as standard colour 15, since the two-colour
    // palette maps it to white.
    const platform::Rgb expected_drawn = c.monochrome ? lit : platform::standard_palette[15];
    const auto rgb = [](platform::Rgb colour) { return std::array{colour.r, colour.g, colour.b}; };
    EXPECT_EQ(rgb(empty), rgb(expected_empty));
    EXPECT_EQ(rgb(drawn), rgb(expected_drawn));
    closegraph();
  }
}

TEST_F(Graphics, EveryDrawingCallShowsOnceAndOnlyInGraphicsMode) {
  // The same calls run twice: in graphics mode, where each must notify the device exactly once,
  // and after closegraph, where each must be refused without a notification.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"setbkcolor", [] { setbkcolor(2); }},
      {"outtextxy", [] { outtextxy(10, 10, "x"); }},
      {"line", [] { line(0, 0, 100, 50); }},
      {"bar", [] { bar(0, 0, 100, 50); }},
      {"bar3d", [] { bar3d(10, 10, 100, 50, 9, true); }},
      {"rectangle", [] { rectangle(0, 0, 100, 50); }},
      {"circle", [] { circle(50, 50, 20); }},
      {"cleardevice", [] { cleardevice(); }},
  };
  CountingDevice window(true);
  machine().device = &window;
  ASSERT_EQ(start(), grOk);
  for (const auto& [name, call] : calls) {
    window.changes = 0;
    call();
    EXPECT_EQ(window.changes, 1) << name;
    EXPECT_EQ(graphresult(), grOk) << name;
  }
  closegraph();
  // closegraph leaves the picture in the framebuffer, so a copy of its 640 by 480 pixels, the size
  // of the default VGA mode, can prove that the refused calls drew nothing.
  std::vector<std::uint8_t> before(machine().framebuffer.pixels, machine().framebuffer.pixels + 640 * 480);
  for (const auto& [name, call] : calls) {
    window.changes = 0;
    call();
    EXPECT_EQ(window.changes, 0) << name;
    EXPECT_EQ(graphresult(), grNoInitGraph) << name;
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), machine().framebuffer.pixels));
}

TEST_F(Graphics, SettingsNeedGraphicsMode) {
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"setcolor", [] { setcolor(1); }},
      {"setfillstyle", [] { setfillstyle(1, 1); }},
      {"setlinestyle", [] { setlinestyle(0, 0, 3); }},
      {"settextstyle", [] { settextstyle(0, 0, 2); }},
      {"settextjustify", [] { settextjustify(1, 2); }},
      {"closegraph", [] { closegraph(); }},
  };
  // Reading graphresult clears the error, so every call has to raise grNoInitGraph anew.
  // closegraph is in the list because closing twice is an error too.
  for (const auto& [name, call] : calls) {
    call();
    EXPECT_EQ(graphresult(), grNoInitGraph) << name;
  }
}

TEST_F(Graphics, BadSettingsAreRefusedAndKeepThePreviousOnes) {
  ASSERT_EQ(start(), grOk);
  // Known settings to fall back on. The refused fill calls ask for colour 1, so a bar still drawn
  // in 5 shows that not even the colour of a bad call was taken.
  setfillstyle(1, 5);
  setlinestyle(0, 0, 1);
  const std::pair<const char*, std::function<void()>> bad[] = {
      {"fill pattern 12", [] { setfillstyle(12, 1); }},  {"fill pattern -1", [] { setfillstyle(-1, 1); }},
      {"line style 5", [] { setlinestyle(5, 0, 1); }},   {"thickness 2", [] { setlinestyle(0, 0, 2); }},
      {"justification 3", [] { settextjustify(3, 0); }}, {"justification -1", [] { settextjustify(0, -1); }},
      {"direction 2", [] { settextstyle(0, 2, 1); }},    {"radius -1", [] { circle(5, 5, -1); }},
  };
  for (const auto& [name, call] : bad) {
    call();
    EXPECT_EQ(graphresult(), grError) << name;
  }
  bar(0, 0, 3, 3);
  line(0, 10, 3, 10);
  EXPECT_EQ(pixel(1, 1), 5);
  // A line of thickness 3 at row 10 would cover rows 9 to 11, so an empty row 11 shows that the
  // width is still 1.
  EXPECT_EQ(pixel(1, 11), 0) << "still thin";
}

TEST_F(Graphics, LineStylesAndUserPattern) {
  ASSERT_EQ(start(), grOk);
  struct StyleCase {
    int style;
    unsigned pattern;
    const char* first_16;
  };
  // Styles 0 to 3 bring their own pattern and style 4 takes the caller's. Only its low 16 bits
  // count, highest bit first: 0x1F0F3 becomes 0xF0F3, or 1111 0000 1111 0011, which gives
  // "####....####..##".
  const StyleCase cases[] = {
      {0, 0, "################"}, {1, 0, "##..##..##..##.."},      {2, 0, "#######...###..."},
      {3, 0, "###########....."}, {4, 0x8001, "#..............#"}, {4, 0x1F0F3, "####....####..##"},
  };
  for (const StyleCase& c : cases) {
    cleardevice();
    setlinestyle(c.style, c.pattern, 3);
    // Both end points are drawn, so x from 0 to 15 shows exactly one run of the 16-bit pattern.
    line(0, 5, 15, 5);
    std::string row, above;
    for (int x = 0; x < 16; ++x) {
      row += pixel(x, 5) ? '#' : '.';
      above += pixel(x, 4) ? '#' : '.';
    }
    EXPECT_EQ(row, c.first_16) << "style " << c.style;
    EXPECT_EQ(above, c.first_16) << "thick lines carry the pattern on all three rows";
  }
}

TEST_F(Graphics, CircleIgnoresTheLineStyleButNotTheThickness) {
  ASSERT_EQ(start(), grOk);
  setlinestyle(1, 0, 3);
  circle(100, 100, 30);
  // The top of the circle is at 100 - 30 = 70, and thickness 3 adds one row on each side. Rows 69
  // to 71 are lit, and 68 and 72 must stay empty.
  for (int y = 69; y <= 71; ++y) EXPECT_EQ(pixel(100, y), 15) << y;
  EXPECT_EQ(pixel(100, 68), 0);
  EXPECT_EQ(pixel(100, 72), 0);
}

// The text screen is saved only when graphics starts from text mode. If the second initgraph saved
// it again, closegraph would bring back the 'G' written during graphics.
TEST_F(Graphics, SecondStartUpKeepsTheTextScreenOfTheFirst) {
  machine().text.cell(1, 1).character = 'T';
  ASSERT_EQ(start(VGA, 2), grOk);
  machine().text.cell(1, 1).character = 'G';  // echo while in graphics
  ASSERT_EQ(start(EGA, 0), grOk);
  EXPECT_EQ(getmaxy(), 199);
  closegraph();
  EXPECT_EQ(machine().text.cell(1, 1).character, 'T');
  machine().text = platform::TextScreen{};
}

TEST_F(Graphics, ClosingKeepsTheLastPicture) {
  ASSERT_EQ(start(), grOk);
  bar(10, 10, 20, 20);
  closegraph();
  EXPECT_EQ(graphresult(), grOk);
  // Drawn in the default fill colour 15 and still readable after closing, because closegraph does
  // not clear the framebuffer.
  EXPECT_EQ(pixel(15, 15), 15);
  closegraph();
  EXPECT_EQ(graphresult(), grNoInitGraph);
}

TEST_F(Graphics, GraphresultResetsOnReading) {
  closegraph();
  EXPECT_EQ(graphresult(), grNoInitGraph);
  EXPECT_EQ(graphresult(), grOk);
}

TEST_F(Graphics, FontsComeFromTheStartUpPathThenTheCurrentDirectory) {
  const fs::path empty = klopf_test::fresh_directory("empty");
  // With an empty current directory, the driver and font files can come only from the path given
  // to initgraph.
  fs::current_path(empty);
  ASSERT_EQ(start(), grOk) << "driver file from the path";
  settextstyle(1, 0, 4);
  EXPECT_EQ(graphresult(), grOk) << "font from the same path";
  closegraph();  // forgets the loaded fonts

  const fs::path with_driver = klopf_test::fresh_directory("driver_only");
  fs::copy_file(fs::path(KLOPF_BIN_DIR) / "EGAVGA.GFX", with_driver / "EGAVGA.GFX");
  fs::current_path(with_driver);
  std::int16_t driver = DETECT, mode = 0;
  // The empty path leaves the current directory as the place to look. It holds the driver file but
  // no fonts, so the start succeeds and the font fails.
  initgraph(driver, mode, "");
  ASSERT_EQ(graphresult(), grOk);
  settextstyle(2, 0, 4);
  EXPECT_EQ(graphresult(), grFontNotFound);
  EXPECT_EQ(grapherrormsg(grFontNotFound).view(), "Font file not found (SMALL.CHR)");
  // The failed font falls back to font 0 at size 1.
  outtextxy(0, 0, "W");
  auto expected = std::make_unique<platform::Framebuffer>();
  platform::TextStyle font0;
  // A default TextStyle is font 0 at size 1, so this draws what the fallback must look like.
  platform::draw_text(*expected, 0, 0, "W", font0, 15);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(x, y), expected->at(x, y)) << x << "," << y;

  // A file that exists under the right name but is not a font gives grInvalidFont, as opposed to
  // grFontNotFound for a missing one. The message names the file concerned.
  fs::copy_file(fs::path(KLOPF_BIN_DIR) / "EGAVGA.GFX", with_driver / "TRIPLEX.CHR");
  settextstyle(1, 0, 4);
  EXPECT_EQ(graphresult(), grInvalidFont);
  EXPECT_EQ(grapherrormsg(grInvalidFont).view(), "Invalid font file (TRIPLEX.CHR)");
  // Another font's file under the name is no triplex file either.
  fs::copy_file(fs::path(KLOPF_BIN_DIR) / "GOTHIC.CHR", with_driver / "TRIPLEX.CHR",
                fs::copy_options::overwrite_existing);
  settextstyle(1, 0, 4);
  EXPECT_EQ(graphresult(), grInvalidFont);
  EXPECT_EQ(grapherrormsg(grInvalidFont).view(), "Invalid font file (TRIPLEX.CHR)");
  // Font number 5 is refused with an error of its own, which is about the number and not about a
  // file.
  settextstyle(5, 0, 4);
  EXPECT_EQ(graphresult(), grInvalidFontNum);
}

TEST(GraphicsMessages, FixedTexts) {
  // Codes without a text of their own give the number in brackets, up to both ends of the 16-bit
  // range. The font file errors are not listed, because their text contains a file name that
  // depends on earlier calls.
  const std::pair<int, const char*> messages[] = {
      {0, "No error"},
      {-1, "(GFX) graphics not installed"},
      {-2, "Graphics hardware not detected"},
      {-5, "Not enough memory to load driver"},
      {-6, "Out of memory in scan fill"},
      {-7, "Out of memory in flood fill"},
      {-9, "Not enough memory to load font"},
      {-10, "Invalid graphics mode for selected driver"},
      {-11, "Graphics error"},
      {-12, "Graphics I/O error"},
      {-14, "Invalid font number"},
      {-18, "Invalid version"},
      {-15, "Graphics error (-15)"},
      {-19, "Graphics error (-19)"},
      {1, "Graphics error (1)"},
      {SHRT_MIN, "Graphics error (-32768)"},
      {SHRT_MAX, "Graphics error (32767)"},
  };
  for (const auto& [code, text] : messages)
    EXPECT_EQ(grapherrormsg(static_cast<std::int16_t>(code)).view(), text) << code;
}

TEST_F(Graphics, EveryCallIsTracedOnceWithItsArgumentsAndResult) {
  LineCollector collector;
  machine().recorder = &collector;
  // The order matters, since the calls share one machine: initgraph must come before everything
  // that needs graphics mode, and closegraph must be last. Values a call returns or writes back
  // follow the arrow, so initgraph shows 0 0 as passed and 9 2 as detected.
  const std::pair<std::function<void()>, const char*> calls[] = {
      {[] {
         std::int16_t d = 0, m = 0;
         detectgraph(d, m);
       },
       "detectgraph => 9 2"},
      {[] {
         std::int16_t d = 0, m = 0;
         initgraph(d, m, KLOPF_BIN_DIR);
       },
       "initgraph 0 0 \"" KLOPF_BIN_DIR "\" => 9 2"},
      {[] { graphresult(); }, "graphresult => 0"},
      {[] { setcolor(3); }, "setcolor 3"},
      {[] { setbkcolor(3); }, "setbkcolor 3"},
      {[] { setfillstyle(4, 7); }, "setfillstyle 4 7"},
      {[] { setlinestyle(0, 1, 3); }, "setlinestyle 0 1 3"},
      {[] { settextstyle(1, 0, 8); }, "settextstyle 1 0 8"},
      {[] { settextjustify(1, 2); }, "settextjustify 1 2"},
      {[] { outtextxy(480, 90, "64"); }, "outtextxy 480 90 \"64\""},
      {[] { line(1, 2, 3, 4); }, "line 1 2 3 4"},
      {[] { bar(375, 100, 575, 175); }, "bar 375 100 575 175"},
      {[] { bar3d(350, 75, 600, 450, 25, true); }, "bar3d 350 75 600 450 25 true"},
      {[] { bar3d(1, 2, 3, 4, 5, false); }, "bar3d 1 2 3 4 5 false"},
      {[] { rectangle(180, 158, 450, 162); }, "rectangle 180 158 450 162"},
      {[] { circle(350, 200, 438); }, "circle 350 200 438"},
      {[] { cleardevice(); }, "cleardevice"},
      {[] { getmaxcolor(); }, "getmaxcolor => 15"},
      {[] { getmaxx(); }, "getmaxx => 639"},
      {[] { getmaxy(); }, "getmaxy => 479"},
      {[] { grapherrormsg(-2); }, "grapherrormsg -2 => \"Graphics hardware not detected\""},
      {[] { closegraph(); }, "closegraph"},
  };
  for (const auto& [call, expected] : calls) {
    collector.lines.clear();
    call();
    // Comparing the whole list catches a call that is not traced as well as one traced twice, for
    // example through another public call it uses inside.
    EXPECT_EQ(collector.lines, std::vector<std::string>{expected});
  }
}

}  // namespace
