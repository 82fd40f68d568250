// The console's operations in this process, on a device that only counts
// and hands out prepared keys: writing, wrapping and scrolling, the cursor,
// text over graphics, the speaker, the command line and the call records.
#include "platform/console.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/command_line.h"
#include "machine/device.h"
#include "machine/glyphs.h"
#include "machine/machine.h"
#include "recording/call_trace.h"
#include "rendering/text_screen_dump.h"
#include "support/golden.h"

namespace {

using platform::machine;

class FakeDevice : public platform::Device, public platform::CallRecorder {
 public:
  std::string_view name() const override { return "fake"; }
  platform::DeviceAbilities abilities() override { return {true, nullptr}; }
  void screen_changed() override { ++changes; }
  void poll_input() override {}
  // Hands out the next batch of keys; what the screen showed is kept first.
  void wait_for_input() override {
    framebuffer_when_waiting.assign(machine().framebuffer.pixels,
                                    machine().framebuffer.pixels + sizeof machine().framebuffer.pixels);
    ASSERT_FALSE(batches.empty()) << "the console waited for more keys than prepared";
    for (char c : batches.front()) machine().keys.push(static_cast<std::uint8_t>(c));
    batches.erase(batches.begin());
  }
  void idle() override { ++idles; }
  void pause(std::uint32_t ms) override { now += ms; }
  std::uint64_t elapsed_ms() override { return now; }
  ClockTime wall_clock() override { return {12, 34, 56, 78}; }
  void set_tone(int frequency) override { tones.push_back(frequency); }
  int finish(int exit_code) override { return exit_code; }
  void record(std::string_view line) override { calls.emplace_back(line); }

  int changes = 0;
  int idles = 0;
  std::uint64_t now = 0;
  std::vector<int> tones;
  std::vector<std::string> calls;
  std::vector<std::string> batches;
  std::vector<std::uint8_t> framebuffer_when_waiting;
};

// Tests share one machine for the whole process, so it is put into a known state before each test
// and again after it.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_machine();
    machine().device = &device;
  }
  void TearDown() override {
    // The device is a member of the fixture and dies with it, while the machine lives on; both
    // pointers must be cleared or they would dangle.
    reset_machine();
    machine().device = nullptr;
    machine().recorder = nullptr;
  }
  // Sets a blank 640x480 picture in 16 colours, text mode, no waiting keys and no tone. The device
  // and recorder pointers are left to SetUp and TearDown.
  static void reset_machine() {
    platform::Machine& m = machine();
    m.text = platform::TextScreen{};
    m.graphics_mode = false;
    m.keys.clear();
    m.tone = 0;
    m.framebuffer.width = 640;
    m.framebuffer.height = 480;
    m.framebuffer.colours = 16;
    m.framebuffer.background = 0;
    std::memset(m.framebuffer.pixels, 0, sizeof m.framebuffer.pixels);
  }
  // Gives one row as UTF-8 without its trailing blanks. The dump ends each of the 25 rows with a
  // line feed, so row 3 starts after the second one. Rows count from 1 and must not exceed 25.
  static std::string row_text(int row) {
    std::string screen = platform::text_screen_utf8(machine().text, false);
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = screen.find('\n', start) + 1;
    return screen.substr(start, screen.find('\n', start) - start);
  }
  static void expect_cursor(int column, int row) {
    EXPECT_EQ(machine().text.column, column);
    EXPECT_EQ(machine().text.row, row);
  }

  FakeDevice device;
};

// The 79 letters leave one cell free: "b" fills column 80, "c" and "d" go to row 2, and the cursor
// stands behind them in column 3.
TEST_F(Console, WritesWrapPastColumn80) {
  write_text(std::string(79, 'a') + "bcd");
  EXPECT_EQ(row_text(1), std::string(79, 'a') + "b");
  EXPECT_EQ(row_text(2), "cd");
  expect_cursor(3, 2);
}

TEST_F(Console, LineEndOnRow25ScrollsUp) {
  for (int i = 1; i <= 25; ++i) write_line("line " + std::to_string(i));
  EXPECT_EQ(row_text(1), "line 2");
  EXPECT_EQ(row_text(24), "line 25");
  EXPECT_EQ(row_text(25), "");
  expect_cursor(1, 25);
}

// Filling column 80 of row 25 scrolls at once, not when the next character comes. "top" is
// therefore gone already and "Z" stands in row 24.
TEST_F(Console, TheLastCellWrapsAndScrolls) {
  write_text("top");
  move_cursor(80, 25);
  write_text("Z");
  EXPECT_EQ(row_text(24), std::string(79, ' ') + "Z");
  EXPECT_EQ(row_text(1), "");
  expect_cursor(1, 25);
}

// "X" overwrites the "a" after the carriage return, the line feed also goes to column 1, and "Y"
// replaces the "t" after the backspace. The bell takes no cell, so the cursor ends in column 5.
TEST_F(Console, ControlCodesMoveTheCursor) {
  write_text("abc\rX\nnext\bY\a");
  EXPECT_EQ(row_text(1), "Xbc");
  EXPECT_EQ(row_text(2), "nexY");
  expect_cursor(5, 2);
}

struct CursorCase {
  int column, row;
  bool moves;
};

class MoveCursor : public Console, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(MoveCursor, IgnoresPositionsOutsideTheScreen) {
  // Starting from 5,6 tells an ignored move from one that is clamped to the edge or sent home.
  move_cursor(5, 6);
  move_cursor(GetParam().column, GetParam().row);
  if (GetParam().moves) {
    expect_cursor(GetParam().column, GetParam().row);
  } else {
    expect_cursor(5, 6);
  }
}

// The cases lie just outside each edge and on two opposite corners. 50,50 has a valid column with
// an invalid row, so it also shows that half a position is not applied.
INSTANTIATE_TEST_SUITE_P(Positions, MoveCursor,
                         ::testing::Values(CursorCase{50, 50, false}, CursorCase{0, 1, false}, CursorCase{81, 1, false},
                                           CursorCase{1, 0, false}, CursorCase{1, 26, false}, CursorCase{-3, 2, false},
                                           CursorCase{1, 1, true}, CursorCase{80, 25, true}));

TEST_F(Console, ClearScreenBlanksAndHomes) {
  write_line("something");
  write_text("more");
  clear_screen();
  EXPECT_EQ(platform::text_screen_utf8(machine().text, false), std::string(25, '\n'));
  expect_cursor(1, 1);
}

TEST_F(Console, EveryWriteIsShownAtOnce) {
  write_text("a");
  write_line("b");
  write_line();
  // One change for each call, even for the empty write_line.
  EXPECT_EQ(device.changes, 3);
}

TEST_F(Console, ScreenDumpTrimsAndStopsAtTheCursorRow) {
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // "e" would become part of \xE1.
  write_line(
      "Gr\x81\xE1"
      "e   ");
  write_text("  x  ");
  // With true the dump ends at the cursor's row 2; with false the 23 blank rows below follow.
  // Leading blanks stay in both.
  EXPECT_EQ(platform::text_screen_utf8(machine().text, true), "Grüße\n  x\n");
  EXPECT_EQ(platform::text_screen_utf8(machine().text, false), "Grüße\n  x\n" + std::string(23, '\n'));
}

// Fills the framebuffer with a picture of diagonal colour bands.
void draw_bands() {
  platform::Framebuffer& fb = machine().framebuffer;
  for (int y = 0; y < fb.height; ++y) {
    // Bands are 24 pixels wide along x + y and repeat after 16 colours: the pixel 100,20 gives 120
    // / 24 = 5. Neighbouring cells thus differ, and a wrongly restored one shows.
    for (int x = 0; x < fb.width; ++x) fb.set(x, y, static_cast<std::uint8_t>(((x + y) / 24) % 16));
  }
}

platform::RgbImage picture_of_framebuffer() {
  const platform::Framebuffer& fb = machine().framebuffer;
  platform::RgbImage image;
  image.width = fb.width;
  image.height = fb.height;
  for (int i = 0; i < fb.width * fb.height; ++i) image.pixels.push_back(fb.rgb_of(fb.pixels[i]));
  return image;
}

// True when the cell shows the glyph in `ink` on index 0.
bool cell_shows(const std::uint8_t* pixels, int width, int column, int row, std::uint8_t code, std::uint8_t ink) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The highest bit is the leftmost pixel: x = 0 tests 0x80, x = 7 tests 0x01.
      bool on = platform::text_glyphs_8x16[code][y] & (0x80 >> x);
      // Columns and rows count from 1, pixels from 0: column 79, row 3 starts at x = 624, y = 32.
      std::uint8_t got = pixels[((row - 1) * 16 + y) * width + (column - 1) * 8 + x];
      // Pixels outside the glyph must be 0, so a picture showing through the cell counts as a
      // mismatch.
      if (got != (on ? ink : 0)) return false;
    }
  }
  return true;
}

TEST_F(Console, TextOverGraphicsIsDrawnInCells) {
  machine().graphics_mode = true;
  draw_bands();
  write_line("Hallo MEN\x9A \x84\x94\x81\xE1");
  move_cursor(76, 25);
  write_text("wrap!!");
  write_line();
  expect_cursor(1, 25);  // the picture does not scroll
  // The text screen underneath holds what was written, without scrolling.
  EXPECT_EQ(row_text(1), "Hallo MEN\xC3\x9C \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F");
  EXPECT_EQ(row_text(25), std::string("!").append(74, ' ').append("wrap!"));
  klopf_test::expect_matches_golden(picture_of_framebuffer(), "console_text_over_graphics");
}

struct InkCase {
  int colours;
  std::uint8_t ink;
};

class TextInk : public Console, public ::testing::WithParamInterface<InkCase> {};

// The ink is 15 masked with the colour count less one: 4 colours give 15 & 3 = 3, and 256 colours
// still give 15.
TEST_P(TextInk, IsWhiteMaskedToTheMode) {
  machine().graphics_mode = true;
  machine().framebuffer.colours = GetParam().colours;
  move_cursor(3, 2);
  write_text("A");
  EXPECT_TRUE(cell_shows(machine().framebuffer.pixels, 640, 3, 2, 'A', GetParam().ink));
}

INSTANTIATE_TEST_SUITE_P(Modes, TextInk,
                         ::testing::Values(InkCase{16, 15}, InkCase{4, 3}, InkCase{2, 1}, InkCase{256, 15}));

TEST_F(Console, LineInputOverGraphicsPutsThePictureBack) {
  machine().graphics_mode = true;
  draw_bands();
  std::vector<std::uint8_t> before(machine().framebuffer.pixels, machine().framebuffer.pixels + 640 * 480);
  move_cursor(79, 3);
  // "c" wraps into row 4; Backspace takes it back and the picture shows again.
  device.batches = {"abc\b", "d\r"};
  ShortString line;
  read_line(line);
  EXPECT_EQ(std::string(line.view()), "abd");

  const std::vector<std::uint8_t>& typing = device.framebuffer_when_waiting;
  ASSERT_FALSE(typing.empty());
  EXPECT_TRUE(cell_shows(typing.data(), 640, 79, 3, 'a', 15));
  EXPECT_TRUE(cell_shows(typing.data(), 640, 80, 3, 'b', 15));
  for (int y = 48; y < 80; ++y) {  // rows 3 and 4
    for (int x = 0; x < 640; ++x) {
      // Only the cells of columns 79 and 80 in row 3 may differ from the picture; row 4, where "c"
      // stood, must be whole again.
      bool echoed = y < 64 && x >= 78 * 8;
      if (!echoed) {
        // ASSERT stops at the first wrong pixel instead of reporting thousands.
        ASSERT_EQ(typing.data()[y * 640 + x], before.data()[y * 640 + x]) << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), machine().framebuffer.pixels));
  expect_cursor(1, 5);
}

// Tones below 19 are ignored and leave the current one sounding: a 10 that silenced the 440 would
// have put a 0 in the list. A repeated 440 and a second tone_off do not reach the device.
TEST_F(Console, ToneChangesReachTheDeviceOnce) {
  tone_on(18);
  EXPECT_EQ(machine().tone, 0);
  tone_on(440);
  tone_on(440);
  tone_on(10);
  tone_on(19);
  tone_off();
  tone_off();
  EXPECT_EQ(device.tones, (std::vector<int>{440, 19, 0}));
  EXPECT_EQ(machine().tone, 0);
}

TEST_F(Console, ClockComesFromTheDevice) {
  ClockTime t = clock_time();
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.minute, 34);
  EXPECT_EQ(t.second, 56);
  EXPECT_EQ(t.hundredths, 78);
}

// The first empty poll is free and each further one idles, until a real pause makes the next one
// free again. A pause of 0 does not count as one. key_pressed leaves the key in the queue, and
// idling adds no time.
TEST_F(Console, SecondEmptyPollWithoutPauseIdles) {
  EXPECT_FALSE(key_pressed());
  EXPECT_EQ(device.idles, 0);
  EXPECT_FALSE(key_pressed());
  EXPECT_FALSE(key_pressed());
  EXPECT_EQ(device.idles, 2);
  pause_ms(0);  // no pause at all
  EXPECT_FALSE(key_pressed());
  EXPECT_EQ(device.idles, 3);
  pause_ms(10);
  EXPECT_FALSE(key_pressed());
  EXPECT_EQ(device.idles, 3);
  machine().keys.push('k');
  EXPECT_TRUE(key_pressed());
  EXPECT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 'k');
  EXPECT_EQ(device.now, 10u);
}

TEST_F(Console, ExtendedKeyReadsAsZeroThenScanCode) {
  machine().keys.push_extended(72);
  EXPECT_EQ(read_key(), 0);
  EXPECT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 72);
}

// Each line starts with the device's time, which stays at 2000 as nothing pauses. A move that is
// ignored is recorded all the same. Text is written as UTF-8, with quotes, backslashes and control
// codes escaped.
TEST_F(Console, CallsAreRecordedOneLineEach) {
  machine().recorder = &device;
  device.now = 2000;
  ShortString typed;
  std::int32_t number = 0;
  machine().keys.push('7');
  machine().keys.push('\r');
  move_cursor(50, 50);
  write_text("MEN\x9A \"x\" \\ \x84");
  write_line("a\rb\n\x01");
  tone_on(440);
  read_integer(number);
  // A plain assignment is recorded as well.
  DirectVideo = false;
  device.batches = {"x\r"};
  read_line(typed);
  EXPECT_FALSE(key_pressed());
  set_exit_handler(nullptr);
  exit_handler();
  std::vector<std::string> expected = {
      "2000 move_cursor 50 50",
      "2000 write_text \"MEN\xC3\x9C \\\"x\\\" \\\\ \xC3\xA4\"",
      "2000 write_line \"a\\rb\\n\\x01\"",
      "2000 tone_on 440",
      "2000 read_integer => true 7",
      "2000 DirectVideo false",
      "2000 read_line => \"x\"",
      "2000 key_pressed => false",
      "2000 set_exit_handler none",
      "2000 exit_handler => none",
  };
  EXPECT_EQ(device.calls, expected);
}

TEST_F(Console, UnfinishedCallsAreRecordedWhenTheProgramEndsInThem) {
  machine().recorder = &device;
  {
    platform::TraceLine outer("read_key");
    // This temporary ends at the semicolon, so its line is written before that of `outer`, which
    // is still open.
    platform::TraceLine("closegraph");
    // Writes the line of `outer` early; its destructor at the end of the block must not write it a
    // second time.
    platform::TraceLine::record_unfinished();
  }
  EXPECT_EQ(device.calls, (std::vector<std::string>{"0 closegraph", "0 read_key"}));
}

struct ArgumentCase {
  std::vector<std::string> arguments;
  std::string first;
};

class FirstArgument : public Console, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(FirstArgument, IsTheFirstWordOfTheCommandLine) {
  std::vector<std::string> storage = {"program"};
  storage.insert(storage.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<char*> argv;
  // The pointers go into `storage`, so it must be complete before this loop: a later insert could
  // move the strings.
  for (std::string& s : storage) argv.push_back(s.data());
  platform::set_command_line(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(std::string(first_argument().view()), GetParam().first);
}

// Blanks and tabs end a word, and empty arguments are skipped. UTF-8 becomes one byte of the
// console's character set, or "?" where it has no such character, and the word is cut at 255
// characters.
INSTANTIATE_TEST_SUITE_P(CommandLines, FirstArgument,
                         ::testing::Values(ArgumentCase{{}, ""}, ArgumentCase{{"/H"}, "/H"},
                                           ArgumentCase{{"/h", "x"}, "/h"}, ArgumentCase{{"  /H  ", "y"}, "/H"},
                                           ArgumentCase{{"", "second"}, "second"}, ArgumentCase{{"a\tb"}, "a"},
                                           ArgumentCase{{"\xC3\xA4x"}, "\x84x"}, ArgumentCase{{"\xE2\x82\xAC"}, "?"},
                                           ArgumentCase{{std::string(300, 'w')}, std::string(255, 'w')}));

}  // namespace
