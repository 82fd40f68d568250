// The terminal's graphics screen: each of the three pictures decoded back
// from what the programs send (tmux's own screen for half-blocks, Debian's
// sixel2png for sixel images, a small decoder here for kitty graphics, and
// inside tmux for its passthrough and kitty's placeholder cells, from a fake
// tmux and through a real one) and compared with the headless device's
// picture of the same moment; and which picture a terminal gets when it is
// asked, from fake terminals.
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "devices/terminal/kitty_placeholders.h"
#include "devices/terminal/terminal_detection.h"
#include "devices/terminal/terminal_layout.h"
#include "devices/terminal/terminal_picture.h"
#include "devices/terminal/terminal_sequences.h"
#include "devices/terminal/tmux_passthrough.h"
#include "recording/png_image.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/spawned_program.h"
#include "support/terminal_run.h"
#include "support/virtual_clock_channel.h"

namespace {

using klopf_test::TerminalRun;
using klopf_test::TerminalRunOptions;
using platform::Rgb;
using platform::RgbImage;
using Clock = std::chrono::steady_clock;

// ------------------------------------------------------------- pictures

RgbImage headless_picture(const std::string& program, std::vector<std::string> arguments, const std::string& script,
                          const std::string& snap) {
  // Runs the program afresh on the headless device; `snap` must be a name the script snaps under.
  // An unreadable picture counts as a test failure but does not stop the test, which goes on with
  // whatever `image` then holds.
  klopf_test::RunOptions options;
  options.arguments = std::move(arguments);
  const klopf_test::ProgramRun run = klopf_test::run_program(program, script, options);
  RgbImage image;
  std::string error;
  EXPECT_TRUE(platform::read_png(run.record_dir / (snap + ".png"), image, &error)) << error;
  return image;
}

// Nearest neighbour, as the exact pictures scale: target pixel t shows
// source pixel t * source / target.
RgbImage scaled_nearest(const RgbImage& source, int width, int height) {
  // From 640 to 506 pixels wide, target x 505 shows source x 505 * 640 / 506 = 638. Rounding down
  // keeps the source position below the source's size.
  RgbImage out;
  out.resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.at(x, y) = source.at(x * source.width / width, y * source.height / height);
  }
  return out;
}

// The mean of the source pixels each target pixel covers, as half-blocks
// show them: source [t * source / target, (t + 1) * source / target).
RgbImage scaled_mean(const RgbImage& source, int width, int height) {
  // Gives `to` + 1 starts, so that target t covers begin[t] up to but not including begin[t + 1].
  // From 640 to 100 they begin 0, 6, 12, 19, 25: the ranges differ by a pixel where the division
  // leaves a rest, and together they leave no source pixel out.
  const auto ranges = [](int from, int to) {
    std::vector<int> begin;
    for (int t = 0; t <= to; ++t) begin.push_back(static_cast<int>(static_cast<long long>(t) * from / to));
    // Starts are kept at least one apart, which can push the last ones past the source's edge. The
    // loops below therefore also stop at the source's size, and a target pixel with nothing to
    // average becomes 0.
    for (std::size_t t = 1; t < begin.size(); ++t) begin[t] = std::max(begin[t], begin[t - 1] + 1);
    return begin;
  };
  const std::vector<int> xs = ranges(source.width, width), ys = ranges(source.height, height);
  RgbImage out;
  out.resize(width, height);
  for (int ty = 0; ty < height; ++ty) {
    for (int tx = 0; tx < width; ++tx) {
      unsigned sum[3] = {}, count = 0;
      for (int y = ys[static_cast<std::size_t>(ty)]; y < ys[static_cast<std::size_t>(ty) + 1] && y < source.height;
           ++y) {
        for (int x = xs[static_cast<std::size_t>(tx)]; x < xs[static_cast<std::size_t>(tx) + 1] && x < source.width;
             ++x) {
          const Rgb& c = source.at(x, y);
          sum[0] += c.r;
          sum[1] += c.g;
          sum[2] += c.b;
          ++count;
        }
      }
      // Adding half the count rounds to the nearest value instead of down: a sum of 7 over 2
      // pixels gives (7 + 1) / 2 = 4.
      const auto mean = [&](unsigned s) { return static_cast<std::uint8_t>(count ? (s + count / 2) / count : 0); };
      out.at(tx, ty) = {mean(sum[0]), mean(sum[1]), mean(sum[2])};
    }
  }
  return out;
}

std::size_t index_of(int i) { return static_cast<std::size_t>(i); }

// The number at the start of `text`; 0 when there is none.
int leading_number(std::string_view text, std::size_t* length = nullptr) {
  // `length` tells a real 0 from no number at all: "3;19H" gives 3 with length 1, ";19H" gives 0
  // with length 0. A number too large for an int counts as none.
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (length) *length = error == std::errc() ? static_cast<std::size_t>(end - text.data()) : 0;
  return error == std::errc() ? value : 0;
}

// The largest of the three differences, not their sum: 10/20/30 against 12/20/25 gives 5. A
// tolerance thus bounds each channel by itself.
int channel_difference(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// How many pixels differ by more than `tolerance` in some channel; where
// the first is, for the message.
struct Difference {
  // 0 is the only value that means a match; -1 says that the pictures could not be compared pixel
  // by pixel.
  long pixels = 0;
  std::string first;
};
Difference compare(const RgbImage& shown, const RgbImage& expected, int tolerance) {
  Difference d;
  // Checked before any pixel is read, since the loops below use one pair of coordinates for both
  // pictures.
  if (shown.width != expected.width || shown.height != expected.height) {
    d.pixels = -1;
    d.first = "sizes " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + " and " +
              std::to_string(expected.width) + "x" + std::to_string(expected.height);
    return d;
  }
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      if (channel_difference(shown.at(x, y), expected.at(x, y)) <= tolerance) continue;
      // The count goes up for each differing pixel, but only the step from 0 writes the message,
      // so `first` keeps the topmost, then leftmost one.
      if (d.pixels++ == 0) {
        const Rgb &a = shown.at(x, y), &b = expected.at(x, y);
        d.first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.r) + "/" +
                  std::to_string(a.g) + "/" + std::to_string(a.b) + " instead of " + std::to_string(b.r) + "/" +
                  std::to_string(b.g) + "/" + std::to_string(b.b);
      }
    }
  }
  return d;
}

// The tempo counts the clock seconds the taps touched: taps typed all at
// once must not straddle the turn of a second.
void wait_for_the_start_of_a_second() {
  // Returns between 20 and 299 ms into a second of the wall clock, which leaves about 700 ms for
  // the taps. Called at 310 ms it sleeps in steps of 10 ms until the next second is 20 ms old. A
  // steady clock would not do here, as its seconds need not turn with those of the wall clock.
  for (;;) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto into_second = std::chrono::duration_cast<std::chrono::milliseconds>(now) % 1000;
    if (into_second.count() >= 20 && into_second.count() < 300) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Reads until the program has written nothing for a while.
void settle(TerminalRun& run) {
  // What the program draws in answer to what was typed may take a frame to begin.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // `size` and `changed` carry over from one call of the condition to the next: output that has
  // grown restarts the quiet time, and more than 500 ms without growth ends the wait. Even a
  // program that writes nothing thus costs about 600 ms.
  std::size_t size = run.output().size();
  Clock::time_point changed = Clock::now();
  run.terminal().collect_until(
      [&] {
        if (run.output().size() != size) {
          size = run.output().size();
          changed = Clock::now();
        }
        return Clock::now() - changed > std::chrono::milliseconds(500);
      },
      30);
}

TerminalRunOptions graphics_terminal(const std::string& graphics, std::vector<std::string> arguments, int columns,
                                     int rows, int cell_width, int cell_height) {
  // The pixel size is derived from the cells, so both always agree: 100x30 cells of 10x20 make
  // 1000x600 pixels. KLOPF_TERMINAL_GRAPHICS names the kind of picture outright, so these tests do
  // not depend on what a terminal answers.
  TerminalRunOptions options;
  options.arguments = std::move(arguments);
  options.columns = columns;
  options.rows = rows;
  options.pixel_width = columns * cell_width;
  options.pixel_height = rows * cell_height;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", graphics}};
  return options;
}

// ----------------------------------------------------------------- kitty

struct KittyCommand {
  // Taken from the first chunk, except "m", which follows the latest chunk.
  std::map<std::string, std::string> keys;
  std::string payload;  // base64, the chunks joined
  int chunks = 0;
};

// The graphics commands in `out` (Esc _ G keys ; payload Esc \), each with
// its chunks joined.
std::vector<KittyCommand> kitty_commands(std::string_view out) {
  // `continued` says that the chunk before ended with m=1, so the next one adds to the last
  // command instead of opening a new one. It starts false, which ensures that commands.back() has
  // an element to refer to.
  std::vector<KittyCommand> commands;
  bool continued = false;
  for (std::size_t at = out.find("\x1b_G"); at != std::string_view::npos; at = out.find("\x1b_G", at)) {
    const std::size_t end = out.find("\x1b\\", at);
    // A command whose end has not been read yet is left out, along with anything after it.
    if (end == std::string_view::npos) break;
    const std::string_view body = out.substr(at + 3, end - at - 3);
    at = end;
    // Without a semicolon the position is npos: substr then takes the whole body as keys, and the
    // payload gets nothing added.
    const std::size_t semicolon = body.find(';');
    const std::string_view keys = body.substr(0, semicolon);
    if (!continued) commands.emplace_back();
    KittyCommand& command = commands.back();
    std::map<std::string, std::string> chunk_keys;
    // "a=T,f=24" gives the pairs a=T and f=24. The last pair has no comma, so its end is set to
    // the size; `start` then becomes size + 1 and ends the loop. A piece without "=" is passed
    // over.
    for (std::size_t start = 0; start <= keys.size();) {
      std::size_t comma = keys.find(',', start);
      if (comma == std::string_view::npos) comma = keys.size();
      const std::string_view pair = keys.substr(start, comma - start);
      const std::size_t equals = pair.find('=');
      if (equals != std::string_view::npos) {
        chunk_keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
      }
      start = comma + 1;
    }
    for (const auto& [key, value] : chunk_keys) {
      if (!continued || key == "m") command.keys[key] = value;
    }
    if (semicolon != std::string_view::npos) command.payload += body.substr(semicolon + 1);
    ++command.chunks;
    // A chunk without "m" gets an empty value here, which is not "1": a command in a single piece
    // is complete at once.
    continued = chunk_keys["m"] == "1";
  }
  return commands;
}

// Each character adds 6 bits, and a byte is taken as soon as 8 are there. For "TW" the values 19
// and 22 make 12 bits: the upper eight are 77, the other four wait for the next character. Padding
// and line breaks have no value and are skipped. Bits already used stay in `group`, are shifted
// out at its top, and the mask keeps them from the byte.
std::vector<std::uint8_t> from_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  unsigned group = 0;
  int bits = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (value < 0) continue;
    group = group << 6 | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits & 0xFF));
    }
  }
  return bytes;
}

// `size` is the exact length expected. Damaged data, too much of it or too little all give an
// empty vector, which decode_kitty then finds not to fit the frame.
std::vector<std::uint8_t> inflate_all(const std::vector<std::uint8_t>& compressed, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  uLongf length = static_cast<uLongf>(size);
  if (uncompress(out.data(), &length, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
      length != size) {
    return {};
  }
  return out;
}

// A missing key reads as 0, which is what decode_kitty needs for the x and y of a picture that
// starts at the corner.
int number(const KittyCommand& command, const std::string& key) {
  const auto found = command.keys.find(key);
  return found == command.keys.end() ? 0 : leading_number(found->second);
}

// What a kitty terminal shows of our image after all of `out`.
struct KittyScreen {
  RgbImage image;
  bool shown = false;
  int columns = 0, rows = 0;  // the cells it covers
  std::string problem;
};

// Plays the commands back in order on one image: "T" sends and shows a whole picture, "f"
// overwrites a rectangle of it, "d" takes it off the screen. Any other action, such as a query,
// changes nothing. `problem` keeps the latest thing found wrong and decoding carries on, so
// callers must look at it before they trust the image.
KittyScreen decode_kitty(std::string_view out) {
  KittyScreen screen;
  for (const KittyCommand& command : kitty_commands(out)) {
    // The kitty protocol's default action is "t", sending without showing.
    const std::string action = command.keys.count("a") ? command.keys.at("a") : "t";
    if (action == "d") {
      // Only the display ends; the pixels stay in `image`, so a caller has to ask `shown` to learn
      // whether they can still be seen.
      screen.shown = false;
      continue;
    }
    if (action != "T" && action != "f") continue;
    // kitty takes a frame edit in chunks for a new image.
    if (action == "f" && command.chunks > 1) screen.problem = "a frame edit in chunks";
    if (command.keys.count("f") && command.keys.at("f") != "24") screen.problem = "not RGB";
    const int width = number(command, "s"), height = number(command, "v");
    // Three bytes a pixel: a 640x480 picture must come to 921600 bytes once unpacked.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::vector<std::uint8_t> data = from_base64(command.payload);
    if (command.keys.count("o") && command.keys.at("o") == "z") data = inflate_all(data, size);
    // Also catches a failed inflate, and must come before the copy below, which reads `data` by
    // position without further checks.
    if (data.size() != size) {
      screen.problem = "a frame's data does not fit its size";
      continue;
    }
    const int x0 = number(command, "x"), y0 = number(command, "y");
    // A whole picture sets the image's size anew, while an edit must lie inside the one already
    // there. The edit's edges are checked before any of its pixels is written.
    if (action == "T") {
      screen.image.resize(width, height);
      screen.shown = true;
      screen.columns = number(command, "c");
      screen.rows = number(command, "r");
    } else if (x0 + width > screen.image.width || y0 + height > screen.image.height) {
      screen.problem = "a frame reaches beyond the image";
      continue;
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        screen.image.at(x0 + x, y0 + y) = {data[i], data[i + 1], data[i + 2]};
      }
    }
  }
  return screen;
}

TEST(TerminalKitty, ShowsTheExactPixelsAndDeletesThemAtTheEnd) {
  // 10x20-pixel cells: the 640x480 picture on 64x24 cells, at 4:3.
  TerminalRun run("klopf_device_probe", graphics_terminal("kitty", {"picture"}, 100, 30, 10, 20));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b_Ga=T"));
  settle(run);
  const std::size_t first_frame_end = run.output().size();
  run.type("12");
  settle(run);
  const KittyScreen screen = decode_kitty(run.output());
  EXPECT_EQ(screen.problem, "");
  ASSERT_TRUE(screen.shown);
  // At the terminal's own pixels, not stretched onto a count of cells.
  EXPECT_EQ(screen.columns, 0);
  EXPECT_EQ(screen.rows, 0);
  const Difference d =
      compare(screen.image, headless_picture("klopf_device_probe", {"picture"}, "key 12\nsnap keys\n", "keys"), 0);
  EXPECT_EQ(d.pixels, 0) << d.first;
  // The keys' echo changed a few cells' worth: only that part went again.
  const std::vector<KittyCommand> later = kitty_commands(std::string_view(run.output()).substr(first_frame_end));
  ASSERT_FALSE(later.empty());
  for (const KittyCommand& command : later) {
    EXPECT_EQ(command.keys.at("a"), "f");
    EXPECT_LE(number(command, "s") * number(command, "v"), 8 * 16 * 6);
  }

  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
  EXPECT_FALSE(decode_kitty(run.output()).shown) << "the image was left on the terminal";
  EXPECT_NE(run.output().rfind(platform::terminal_give_back), std::string::npos);
}

TEST(TerminalKitty, ShowsAWholeMultipleOfThePixelsNeverStretched) {
  const struct {
    int columns, rows, cell_width, cell_height;
    int scale;  // of the 640x480 picture
  } cases[] = {
      // 900x540 pixels: 640 fits once; 72 cells of 9 would be 648 pixels.
      {100, 30, 9, 18, 1},
      // 1400x1040 and 1440x1080: twice the size fits.
      {140, 52, 10, 20, 2},
      {160, 60, 9, 18, 2},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows) + " cells of " +
                             std::to_string(c.cell_width) + "x" + std::to_string(c.cell_height);
    TerminalRun run("klopf_device_probe",
                    graphics_terminal("kitty", {"picture"}, c.columns, c.rows, c.cell_width, c.cell_height));
    ASSERT_TRUE(run.started()) << name;
    ASSERT_TRUE(run.wait_for("\x1b_Ga=T")) << name;
    settle(run);
    run.type("7");
    settle(run);
    const KittyScreen screen = decode_kitty(run.output());
    EXPECT_EQ(screen.problem, "") << name;
    EXPECT_EQ(screen.columns, 0) << name << ": stretched onto cells";
    const RgbImage expected =
        scaled_nearest(headless_picture("klopf_device_probe", {"picture"}, "key 7\nsnap keys\n", "keys"), 640 * c.scale,
                       480 * c.scale);
    const Difference d = compare(screen.image, expected, 0);
    EXPECT_EQ(d.pixels, 0) << name << ": " << d.first;
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 255) << name;
  }
}

// On the virtual clock: the keys come at the milliseconds of the headless
// script, the fifteen taps inside one clock second, and each wait ends when
// the program waits for the clock, not after a quiet stretch of real time.
TEST(TerminalKitty, ShowsTheFixReadoutAsTheHeadlessDeviceDoes) {
  klopf_test::VirtualClockChannel clock;
  TerminalRunOptions options = graphics_terminal("kitty", {}, 120, 40, 8, 16);
  options.clock = &clock;
  TerminalRun run("klopfwerk", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(clock.advance_to(500)) << clock.trouble();
  ASSERT_TRUE(run.wait_for("\x1b_Ga=T"));
  run.type("4");
  ASSERT_TRUE(clock.wait_for_keys(1)) << clock.trouble();
  ASSERT_TRUE(clock.advance_to(1000)) << clock.trouble();
  run.type("aaaaaaaaaaaaaaa");
  ASSERT_TRUE(clock.wait_for_keys(16)) << clock.trouble();
  ASSERT_TRUE(clock.advance_to(3000)) << clock.trouble();
  const KittyScreen screen = decode_kitty(run.output());
  EXPECT_EQ(screen.problem, "");
  const Difference d =
      compare(screen.image,
              headless_picture("klopfwerk", {},
                               "wait 500\nkey 4\nwait 500\nkey aaaaaaaaaaaaaaa\nwait 2000\nsnap fix\nkey 5\n", "fix"),
              0);
  EXPECT_EQ(d.pixels, 0) << d.first;
  run.type("5");
  ASSERT_TRUE(clock.wait_for_keys(17)) << clock.trouble();
  EXPECT_FALSE(clock.advance(10000)) << "still running: " << clock.trouble();
  EXPECT_EQ(run.wait_for_exit(), 0);
}

TEST(TerminalKitty, AnswersDuringATapRunAreNoTaps) {
  TerminalRun run("klopfwerk", graphics_terminal("kitty", {}, 120, 40, 8, 16));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b_Ga=T"));
  settle(run);
  run.type("4");
  settle(run);
  // Every byte is a tap here: an answer's would flash the box and count.
  klopf_test::type_hostile_answers(run, "");
  wait_for_the_start_of_a_second();
  run.type("aaaaaaaaaaaaaaa");
  settle(run);
  const KittyScreen screen = decode_kitty(run.output());
  EXPECT_EQ(screen.problem, "");
  const Difference d =
      compare(screen.image,
              headless_picture("klopfwerk", {},
                               "wait 500\nkey 4\nwait 500\nkey aaaaaaaaaaaaaaa\nwait 2000\nsnap fix\nkey 5\n", "fix"),
              0);
  EXPECT_EQ(d.pixels, 0) << d.first;
  run.type("5");
  EXPECT_EQ(run.wait_for_exit(), 0);
}

// ----------------------------------------------------------------- sixel

// Every sixel image in `out`, decoded by sixel2png and put where the
// cursor was when it began, on a terminal of `width` x `height` pixels.
RgbImage decode_sixel(const std::string& out, int width, int height, int cell_width, int cell_height,
                      std::string& problem) {
  // One canvas for the whole output: images are laid on it in the order they were sent, so a later
  // partial redraw covers what was there, as on a real terminal.
  RgbImage canvas;
  canvas.resize(width, height);
  const std::filesystem::path dir = klopf_test::fresh_directory("sixel");
  int images = 0;
  for (std::size_t at = out.find("\x1bP"); at != std::string::npos; at = out.find("\x1bP", at + 1)) {
    const std::size_t end = out.find("\x1b\\", at);
    if (end == std::string::npos) break;
    // The cursor was placed just before: "Esc [ row ; column H".
    const std::size_t place = out.rfind("\x1b[", at - 1);
    // "Esc [ 3 ; 19 H" gives row 3 and column 19. The lengths stay 0 unless a number was really
    // read, which is how a missing place is told below.
    int row = 0, column = 0;
    std::size_t row_length = 0, column_length = 0;
    if (place != std::string::npos) {
      const std::string_view at_place = std::string_view(out).substr(place + 2);
      row = leading_number(at_place, &row_length);
      if (row_length > 0 && at_place.size() > row_length && at_place[row_length] == ';') {
        column = leading_number(at_place.substr(row_length + 1), &column_length);
      }
    }
    if (row_length == 0 || column_length == 0) {
      problem = "an image without a place";
      continue;
    }
    const std::filesystem::path six = dir / ("image" + std::to_string(images) + ".six");
    const std::filesystem::path png = dir / ("image" + std::to_string(images) + ".png");
    ++images;
    // The file gets the image from its opening Esc P up to and including the two bytes of the
    // closing Esc \.
    klopf_test::write_file(six, out.substr(at, end + 2 - at));
    const std::string command = "sixel2png -i '" + six.string() + "' -o '" + png.string() + "' 2>/dev/null";
    RgbImage image;
    if (std::system(command.c_str()) != 0 || !platform::read_png(png, image)) {
      // `images` has already been raised, so the message counts from 1 while the files count from
      // 0.
      problem = "sixel2png could not decode image " + std::to_string(images);
      continue;
    }
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // Cursor positions count from 1: row 3, column 19 on 10x20 cells is pixel 180,40. What
        // reaches past the right or bottom edge of the canvas is left out.
        const int cx = (column - 1) * cell_width + x, cy = (row - 1) * cell_height + y;
        if (cx < width && cy < height) canvas.at(cx, cy) = image.at(x, y);
      }
    }
  }
  // Counts the images handed to sixel2png, so this also replaces the message when each one was
  // skipped for want of a place.
  if (images == 0) problem = "no sixel image";
  return canvas;
}

// The rectangle must lie within `image`; nothing is clipped here.
RgbImage part(const RgbImage& image, int left, int top, int width, int height) {
  RgbImage out;
  out.resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.at(x, y) = image.at(left + x, top + y);
  }
  return out;
}

// Colours are sent in percent: the nearest percent is at most 1.3 off.
constexpr int percent_rounding = 2;

// One program on one terminal size, with the place its picture must take. `typed` and `script`
// have to lead to the same screen, because the test compares the two.
struct SixelCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int columns, rows;
  const char* typed;             // once the first picture is shown
  const char* script;            // the same moment on the headless device, snapped as "moment"
  int left, top, width, height;  // where the picture goes, in pixels
};

// GoogleTest finds this through the type's namespace and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const SixelCase& c, std::ostream* out) { *out << c.name; }

class TerminalSixel : public testing::TestWithParam<SixelCase> {};

// Checks the size announced in the output, then the pixels: the canvas is cut to the expected
// rectangle and held against the headless picture brought to the same size. The strip around that
// rectangle is not compared.
TEST_P(TerminalSixel, ShowsTheHeadlessPictureScaledToFit) {
  const SixelCase& c = GetParam();
  if (klopf_test::on_path("sixel2png").empty()) GTEST_SKIP() << "sixel2png (libsixel-bin) is not installed";
  constexpr int cell_width = 10, cell_height = 20;
  TerminalRun run(c.program, graphics_terminal("sixel", c.arguments, c.columns, c.rows, cell_width, cell_height));
  ASSERT_TRUE(run.started());
  // Waits for the first image to begin; settle then lets the rest of it arrive before anything is
  // typed.
  ASSERT_TRUE(run.wait_for("\x1bP"));
  settle(run);
  run.type(c.typed);
  settle(run);
  std::string problem;
  const RgbImage canvas =
      decode_sixel(run.output(), c.columns * cell_width, c.rows * cell_height, cell_width, cell_height, problem);
  EXPECT_EQ(problem, "");
  // The first image is the whole picture: 4:3, centred.
  EXPECT_NE(run.output().find("\"1;1;" + std::to_string(c.width) + ";" + std::to_string(c.height)), std::string::npos);
  const RgbImage expected =
      scaled_nearest(headless_picture(c.program, c.arguments, c.script, "moment"), c.width, c.height);
  const Difference d = compare(part(canvas, c.left, c.top, c.width, c.height), expected, percent_rounding);
  EXPECT_EQ(d.pixels, 0) << d.first;
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
}

// Places are whole cells, since the cursor sets them. On 60 columns of 10 pixels the 506-pixel
// picture leaves 94, half of which is 47, and it starts at column 4, pixel 40. Its height follows
// from the width: 506 * 3 / 4 = 379, which fits the 380 pixels of 19 rows.
INSTANTIATE_TEST_SUITE_P(Pictures, TerminalSixel,
                         testing::Values(
                             // 1000x600 pixels, the last row kept free: 640x480 fits once, centred.
                             SixelCase{"probe_with_keys",
                                       "klopf_device_probe",
                                       {"picture"},
                                       100,
                                       30,
                                       "12",
                                       "key 12\nsnap moment\n",
                                       180,
                                       40,
                                       640,
                                       480},
                             // 1400x1040: twice the mode's width fits.
                             SixelCase{"probe_twice_the_size",
                                       "klopf_device_probe",
                                       {"picture"},
                                       140,
                                       52,
                                       "7",
                                       "key 7\nsnap moment\n",
                                       60,
                                       20,
                                       1280,
                                       960},
                             // 600x400: less than the mode, scaled down to 4:3 on 19 rows.
                             SixelCase{"klopfwerk_menu_scaled_down",
                                       "klopfwerk",
                                       {},
                                       60,
                                       20,
                                       "",
                                       "wait 1000\nsnap moment\nkey 5\n",
                                       40,
                                       0,
                                       506,
                                       379}),
                         [](const testing::TestParamInfo<SixelCase>& tested) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and each must be unique within the suite.
                           return std::string(tested.param.name);
                         });

// Every sixel image in `out` drawn on `canvas` as a terminal draws it: from
// the cell the cursor was put in (cells of `cell_width` x `cell_height`),
// and where an image sets no pixel the canvas keeps what it showed, as the
// images ask ("P2" of 1). sixel2png cannot tell such pixels, so this one
// decodes them itself: colours "#n;2;r;g;b" in percent, "#n" to choose one,
// "!count" repeats, "$" back to the band's start, "-" to the next band.
void draw_sixel_images(const std::string& out, RgbImage& canvas, int cell_width, int cell_height,
                       std::string& problem) {
  int images = 0;
  for (std::size_t at = out.find("\x1bP"); at != std::string::npos; at = out.find("\x1bP", at + 1)) {
    const std::size_t end = out.find("\x1b\\", at);
    const std::size_t q = out.find('q', at);
    if (end == std::string::npos || q > end) break;
    const std::size_t place = out.rfind("\x1b[", at - 1);
    std::size_t row_length = 0, column_length = 0;
    const std::string_view at_place = std::string_view(out).substr(place + 2);
    const int row = leading_number(at_place, &row_length);
    const int column = row_length > 0 ? leading_number(at_place.substr(row_length + 1), &column_length) : 0;
    if (place == std::string::npos || column_length == 0) {
      problem = "an image without a place";
      continue;
    }
    ++images;
    const int left = (column - 1) * cell_width, top = (row - 1) * cell_height;
    std::map<int, Rgb> colours;
    Rgb ink{};
    int x = 0, y = 0;
    const std::string_view body = std::string_view(out).substr(q + 1, end - q - 1);
    for (std::size_t i = 0; i < body.size();) {
      const char c = body[i];
      std::size_t length = 0;
      if (c == '"') {
        // The raster attributes: four numbers.
        ++i;
        for (int n = 0; n < 4 && i < body.size(); ++n) {
          leading_number(body.substr(i), &length);
          i += length + (i + length < body.size() && body[i + length] == ';' ? 1 : 0);
        }
      } else if (c == '#') {
        const int number = leading_number(body.substr(i + 1), &length);
        i += 1 + length;
        if (body.substr(i, 3) == ";2;") {
          int rgb[3] = {};
          i += 2;
          for (int& channel : rgb) {
            channel = leading_number(body.substr(i + 1), &length);
            i += 1 + length;
          }
          colours[number] = {static_cast<std::uint8_t>((rgb[0] * 255 + 50) / 100),
                             static_cast<std::uint8_t>((rgb[1] * 255 + 50) / 100),
                             static_cast<std::uint8_t>((rgb[2] * 255 + 50) / 100)};
        }
        ink = colours[number];
      } else if (c == '$') {
        x = 0;
        ++i;
      } else if (c == '-') {
        x = 0;
        y += 6;
        ++i;
      } else {
        int count = 1;
        if (c == '!') {
          count = leading_number(body.substr(i + 1), &length);
          i += 1 + length;
        }
        const int bits = body[i] - 63;
        ++i;
        for (int k = 0; k < count; ++k, ++x) {
          for (int bit = 0; bit < 6; ++bit) {
            const int cx = left + x, cy = top + y + bit;
            if ((bits >> bit & 1) && cx < canvas.width && cy < canvas.height) canvas.at(cx, cy) = ink;
          }
        }
      }
    }
  }
  if (images == 0) problem = "no sixel image";
}

TEST(TerminalSixel, WithoutThePixelSizeSendsOnlyWhatChangedAndLandsWhateverTheCells) {
  // The terminal tells no pixel size and does not answer the question: the
  // picture is laid out for cells of 8x16 (640x480 on 100x32 cells, from
  // column 11), and every change is an image from its corner.
  TerminalRunOptions options;
  options.columns = 100;
  options.rows = 32;
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "sixel"}};
  TerminalRun run("klopfwerk", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[14t"));
  run.type("\x1b[?62;4c");
  ASSERT_TRUE(run.wait_for("\x1b[1;11H\x1bP0;1;0q\"1;1;640;480"));
  settle(run);
  run.type("4");
  settle(run);
  std::vector<std::size_t> bytes_per_tap;
  std::string after_first_tap;
  for (int tap = 0; tap < 15; ++tap) {
    const std::size_t before = run.output().size();
    run.type("a");
    settle(run);
    bytes_per_tap.push_back(run.output().size() - before);
    if (tap == 0) after_first_tap = run.output();
  }
  std::sort(bytes_per_tap.begin(), bytes_per_tap.end());
  RecordProperty("median_bytes_per_tap", std::to_string(bytes_per_tap[bytes_per_tap.size() / 2]));
  RecordProperty("largest_bytes_per_tap", std::to_string(bytes_per_tap.back()));
  // About 3 KB; the whole picture would be over 30 KB.
  EXPECT_LE(bytes_per_tap[bytes_per_tap.size() / 2], 10000u);
  // The real cells are 10x20 here: the picture still comes out whole.
  for (const auto& [cell_width, cell_height] : {std::pair{8, 16}, std::pair{10, 20}}) {
    RgbImage canvas;
    canvas.resize(100 * cell_width, 32 * cell_height);
    std::string problem;
    draw_sixel_images(after_first_tap, canvas, cell_width, cell_height, problem);
    EXPECT_EQ(problem, "");
    const RgbImage expected =
        headless_picture("klopfwerk", {}, "wait 500\nkey 4\nwait 500\nkey a\nwait 500\nsnap tap\nkey s5\n", "tap");
    const Difference d = compare(part(canvas, 10 * cell_width, 0, 640, 480), expected, percent_rounding);
    EXPECT_EQ(d.pixels, 0) << "cells of " << cell_width << "x" << cell_height << ": " << d.first;
  }
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
}

// ----------------------------------------------------------------- iTerm2

// Every inline image in `out` (Esc ] 1337 ; File = keys : base64 PNG BEL)
// drawn on `canvas` from the cell the cursor was put in; an image must be
// shown at its own size in pixels.
void draw_iterm_images(const std::string& out, RgbImage& canvas, int cell_width, int cell_height,
                       std::string& problem) {
  const std::filesystem::path dir = klopf_test::fresh_directory("iterm");
  int images = 0;
  for (std::size_t at = out.find("\x1b]1337;File="); at != std::string::npos;
       at = out.find("\x1b]1337;File=", at + 1)) {
    const std::size_t colon = out.find(':', at);
    const std::size_t end = out.find('\a', at);
    if (colon == std::string::npos || end == std::string::npos || colon > end) {
      problem = "an image without its end";
      break;
    }
    const std::string keys = out.substr(at, colon - at);
    const auto key = [&](const std::string& name) {
      const std::size_t found = keys.find(";" + name + "=");
      return found == std::string::npos ? 0 : leading_number(std::string_view(keys).substr(found + name.size() + 2));
    };
    const std::size_t place = out.rfind("\x1b[", at);
    std::size_t row_length = 0, column_length = 0;
    const std::string_view at_place = std::string_view(out).substr(place + 2);
    const int row = leading_number(at_place, &row_length);
    const int column = row_length > 0 ? leading_number(at_place.substr(row_length + 1), &column_length) : 0;
    const std::vector<std::uint8_t> png = from_base64(std::string_view(out).substr(colon + 1, end - colon - 1));
    const std::filesystem::path file = dir / ("image" + std::to_string(images++) + ".png");
    klopf_test::write_file(file, std::string(png.begin(), png.end()));
    RgbImage image;
    if (!platform::read_png(file, image) || static_cast<int>(png.size()) != key("size")) {
      problem = "image " + std::to_string(images) + " is no PNG of its size";
      continue;
    }
    if (image.width != key("width") || image.height != key("height")) {
      problem = "image " + std::to_string(images) + " is shown scaled";
      continue;
    }
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int cx = (column - 1) * cell_width + x, cy = (row - 1) * cell_height + y;
        if (cx < canvas.width && cy < canvas.height) canvas.at(cx, cy) = image.at(x, y);
      }
    }
  }
  if (images == 0) problem = "no inline image";
}

TEST(TerminalIterm, ShowsTheExactPixelsAtAWholeMultipleAndOnlyWhatChanged) {
  const struct {
    int columns, rows, cell_width, cell_height;
    int scale, left, top;  // of the 640x480 picture, in pixels
  } cases[] = {
      {100, 30, 10, 20, 1, 180, 40},
      {140, 52, 10, 20, 2, 60, 20},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.scale) + "x";
    TerminalRun run("klopf_device_probe",
                    graphics_terminal("iterm", {"picture"}, c.columns, c.rows, c.cell_width, c.cell_height));
    ASSERT_TRUE(run.started()) << name;
    ASSERT_TRUE(run.wait_for("\x1b]1337;File=")) << name;
    settle(run);
    const std::size_t first_picture_end = run.output().size();
    run.type("12");
    settle(run);
    RgbImage canvas;
    canvas.resize(c.columns * c.cell_width, c.rows * c.cell_height);
    std::string problem;
    draw_iterm_images(run.output(), canvas, c.cell_width, c.cell_height, problem);
    EXPECT_EQ(problem, "") << name;
    const RgbImage expected =
        scaled_nearest(headless_picture("klopf_device_probe", {"picture"}, "key 12\nsnap keys\n", "keys"),
                       640 * c.scale, 480 * c.scale);
    const Difference d = compare(part(canvas, c.left, c.top, 640 * c.scale, 480 * c.scale), expected, 0);
    EXPECT_EQ(d.pixels, 0) << name << ": " << d.first;
    // The keys' echo went as small pictures of the cells it changed.
    EXPECT_LT(run.output().size() - first_picture_end, first_picture_end / 4) << name;
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 255) << name;
  }
}

// ----------------------------------------------------------- half-blocks

// The shell command that runs one of the build's programs on the terminal
// device, in the bin directory.
std::string terminal_program_command(const std::string& program, const std::string& arguments = "") {
  return "cd '" + klopf_test::bin_dir().string() +
         "' && exec env -u KLOPF_SCRIPT -u KLOPF_RECORD -u KLOPF_ADAPTER "
         "-u KLOPF_TERMINAL_GRAPHICS KLOPF_DISPLAY=terminal ./" +
         program + (arguments.empty() ? "" : " " + arguments);
}

// A tmux server of the test's own, running one program in a window of the
// given size, with the global options given ("allow-passthrough on").
class Tmux {
 public:
  Tmux(int columns, int rows, const std::string& program, const std::vector<std::string>& options = {})
      : socket_("klopf-test-" + std::to_string(getpid())) {
    std::string settings;
    for (const std::string& option : options) settings += " \\; set -g " + option;
    started_ = run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " \"" +
                   (program.empty() ? "exec sleep 600" : terminal_program_command(program)) + "\"" + settings) == 0;
  }
  ~Tmux() { run("kill-server"); }
  bool started() const { return started_; }
  const std::string& socket() const { return socket_; }
  // Runs `command` in the pane in place of what runs there.
  bool respawn(const std::string& command) { return run("respawn-pane -k -t 0 \"" + command + "\"") == 0; }

  // -l makes tmux type the text character by character instead of looking it up as a key name. The
  // text stands in single quotes for the shell, so it must not contain one.
  void send(const std::string& literal) { run("send-keys -t 0 -l '" + literal + "'"); }
  // -e keeps the colours as escape sequences, which decode_blocks depends on, and -p prints the
  // pane to the pipe. A failure gives an empty or partial text; to wait_for_blocks that is just a
  // picture that does not match yet.
  std::string capture() const {
    std::string out;
    FILE* pipe = popen(("tmux -L " + socket_ + " -f /dev/null capture-pane -e -p -t 0 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
    pclose(pipe);
    return out;
  }

 private:
  // The output is thrown away; only the status tells how it went, 0 for success. -f /dev/null
  // keeps the user's tmux settings out.
  int run(const std::string& arguments) const {
    return std::system(("tmux -L " + socket_ + " -f /dev/null " + arguments + " >/dev/null 2>&1").c_str());
  }
  std::string socket_;
  bool started_ = false;
};

// The cells of a captured pane that show half-blocks, as the picture of
// twice their rows they make, and where they are.
struct BlockScreen {
  RgbImage image;
  int left = 0, top = 0, columns = 0, rows = 0;
};

// Reads the pane in two passes: first each character becomes a cell, with the colours in force for
// a half-block and empty for anything else; then the smallest rectangle around the half-blocks
// becomes the picture. An upper half-block paints its upper half in the ink and leaves the paper
// below, so each cell gives two pixels, one above the other.
BlockScreen decode_blocks(const std::string& captured) {
  struct Cell {
    Rgb upper, lower;
  };
  std::vector<std::vector<std::optional<Cell>>> lines;
  // tmux gives each colour once: it holds on across line ends.
  Rgb ink{170, 170, 170}, paper{0, 0, 0};
  std::size_t start = 0;
  while (start < captured.size()) {
    std::size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    const std::string_view line(captured.data() + start, end - start);
    start = end + 1;
    std::vector<std::optional<Cell>>& cells = lines.emplace_back();
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t m = line.find('m', i);
        std::vector<int> p;
        // Runs up to and including the "m", so that "Esc [ m", which has no digits, still yields
        // one 0 and counts as a reset. "38;2;1;2;3" becomes {38, 2, 1, 2, 3}: a new number opens
        // at the start and after each semicolon.
        for (std::size_t k = i + 2; k <= m; ++k) {
          if (p.empty() || line[k - 1] == ';') p.push_back(0);
          if (line[k] >= '0' && line[k] <= '9') p.back() = p.back() * 10 + (line[k] - '0');
        }
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) ink = {170, 170, 170}, paper = {0, 0, 0};
          if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            const Rgb c{static_cast<std::uint8_t>(p[k + 2]), static_cast<std::uint8_t>(p[k + 3]),
                        static_cast<std::uint8_t>(p[k + 4])};
            (p[k] == 38 ? ink : paper) = c;
            // Steps over the colour's own numbers. Without this the zeros of a black "38;2;0;0;0"
            // would be taken for resets.
            k += 4;
          }
        }
        i = m + 1;
      } else if (line.substr(i, 3) == "\u2580") {
        cells.push_back(Cell{ink, paper});
        // The character is three bytes long in UTF-8 but takes one cell.
        i += 3;
      } else {
        const auto byte = static_cast<unsigned char>(line[i]);
        // An empty cell keeps the column count right for half-blocks further along the line.
        cells.emplace_back();
        // The first byte tells a UTF-8 character's length: 0x41 stands alone, 0xC3 starts two
        // bytes, 0xE2 three. Skipping the whole character makes it count as one cell.
        i += byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      }
    }
  }
  BlockScreen screen;
  int right = -1, bottom = -1;
  // Larger than any column or row here, so the first half-block found sets both.
  screen.left = screen.top = 1 << 20;
  for (std::size_t row = 0; row < lines.size(); ++row) {
    for (std::size_t column = 0; column < lines[row].size(); ++column) {
      if (!lines[row][column]) continue;
      screen.left = std::min(screen.left, static_cast<int>(column));
      screen.top = std::min(screen.top, static_cast<int>(row));
      right = std::max(right, static_cast<int>(column));
      bottom = std::max(bottom, static_cast<int>(row));
    }
  }
  // Without this the huge starting values would go out as the place; callers know the empty result
  // by its 0 columns.
  if (right < 0) return {};
  screen.columns = right - screen.left + 1;
  screen.rows = bottom - screen.top + 1;
  screen.image.resize(screen.columns, 2 * screen.rows);
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      const auto& cells = lines[index_of(screen.top + row)];
      const auto index = index_of(screen.left + column);
      // Inside the rectangle a line may be too short or hold some other character; such a cell
      // gets the default colours, and the comparison shows whether that was right.
      const Cell cell = index < cells.size() && cells[index] ? *cells[index] : Cell{};
      screen.image.at(column, 2 * row) = cell.upper;
      screen.image.at(column, 2 * row + 1) = cell.lower;
    }
  }
  return screen;
}

// Waits until the pane shows `expected` as half-blocks; the last difference.
Difference wait_for_blocks(const Tmux& tmux, const RgbImage& expected, BlockScreen& screen, int seconds = 30) {
  // Looks at least once, even with no time given, and then about every 200 ms. A pane caught half
  // drawn simply does not match and is captured again. `screen` keeps the last capture, so the
  // caller can check its place and size afterwards.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  Difference d;
  do {
    screen = decode_blocks(tmux.capture());
    // The expected picture is scaled to whatever size was found, so a wrong size does not show
    // here: callers check columns and rows themselves. One step of tolerance allows for means
    // rounded differently.
    d = screen.columns > 0 ? compare(screen.image, scaled_mean(expected, screen.columns, 2 * screen.rows), 1)
                           : Difference{-1, "no half-blocks shown"};
    if (d.pixels == 0) return d;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (Clock::now() < deadline);
  return d;
}

bool tmux_installed() { return !klopf_test::on_path("tmux").empty(); }

TEST(TerminalBlocks, InsideTmuxKlopfwerkShowsItsMenuAndTheFixReadout) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux(100, 30, "klopfwerk");
  ASSERT_TRUE(tmux.started());
  BlockScreen screen;
  Difference d =
      wait_for_blocks(tmux, headless_picture("klopfwerk", {}, "wait 1000\nsnap menu\nkey 5\n", "menu"), screen);
  EXPECT_EQ(d.pixels, 0) << "menu: " << d.first;
  // 4:3 on cells about twice as high as wide, centred on the 100x30 cells.
  EXPECT_EQ(screen.columns, 80);
  EXPECT_EQ(screen.rows, 30);
  EXPECT_EQ(screen.left, 10);
  tmux.send("4");
  // Gives the program time to act on "4" before the taps, like the wait in the headless script.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  wait_for_the_start_of_a_second();
  tmux.send("aaaaaaaaaaaaaaa");
  d = wait_for_blocks(
      tmux,
      headless_picture("klopfwerk", {}, "wait 500\nkey 4\nwait 500\nkey aaaaaaaaaaaaaaa\nwait 2000\nsnap fix\nkey 5\n",
                       "fix"),
      screen);
  EXPECT_EQ(d.pixels, 0) << "Fix readout: " << d.first;
}

TEST(TerminalBlocks, InsideTmuxKlopfintroShowsItsHandle) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux(64, 24, "klopfintro");
  ASSERT_TRUE(tmux.started());
  BlockScreen screen;
  const Difference d =
      wait_for_blocks(tmux, headless_picture("klopfintro", {}, "wait 3225\nsnap handle\nkey x\n", "handle"), screen);
  EXPECT_EQ(d.pixels, 0) << d.first;
  // 64 columns by 48 half rows are 4:3 already, so the picture fills this pane from edge to edge.
  EXPECT_EQ(screen.columns, 64);
  EXPECT_EQ(screen.rows, 24);
}

// ------------------------------------------------------ kitty inside tmux

// What reaches the terminal tmux runs in of `out`, where tmux passes every
// "Esc P tmux; ... Esc \" on with its doubled Escs single (and, in this
// decoder, keeps the rest as it is).
std::string passed_through_tmux(std::string_view out) {
  constexpr std::string_view start = "\x1bPtmux;";
  std::string passed;
  std::size_t at = 0;
  for (std::size_t found = out.find(start); found != std::string_view::npos; found = out.find(start, at)) {
    passed.append(out.substr(at, found - at));
    std::size_t i = found + start.size();
    while (i + 1 < out.size() && !(out[i] == '\x1b' && out[i + 1] == '\\')) {
      passed += out[i];
      i += out[i] == '\x1b' && out[i + 1] == '\x1b' ? std::size_t{2} : std::size_t{1};
    }
    at = std::min(i + 2, out.size());
  }
  passed.append(out.substr(std::min(at, out.size())));
  return passed;
}

// The kitty graphics commands of `out` that tmux would swallow: those not
// inside its passthrough.
std::size_t unwrapped_kitty_commands(std::string_view out) {
  std::size_t count = 0;
  for (std::size_t at = out.find("\x1b_G"); at != std::string_view::npos; at = out.find("\x1b_G", at + 1)) {
    if (at == 0 || out[at - 1] != '\x1b') ++count;
  }
  return count;
}

// A terminal's cells as far as kitty's placeholders go: the characters with
// their combining marks and the 256-colour foreground each was written in.
struct Cell {
  std::u32string text;
  int foreground = -1;
};

std::size_t next_code_point(std::string_view out, std::size_t at, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(out[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  code_point = static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
  for (std::size_t k = 1; k < length && at + k < out.size(); ++k) {
    code_point = code_point << 6 | static_cast<char32_t>(static_cast<unsigned char>(out[at + k]) & 0x3F);
  }
  return at + length;
}

bool is_combining(char32_t c) {
  return std::find(std::begin(platform::kitty_placeholder_marks), std::end(platform::kitty_placeholder_marks), c) !=
         std::end(platform::kitty_placeholder_marks);
}

// The cells after `out` on a terminal of `columns` x `rows`: what tmux and
// the program send (cursor moves, line ends, erasing, 256-colour
// foregrounds, UTF-8 text); strings and other sequences pass unseen.
std::vector<std::vector<Cell>> screen_cells(std::string_view out, int columns, int rows) {
  std::vector<std::vector<Cell>> cells(index_of(rows), std::vector<Cell>(index_of(columns)));
  int row = 0, column = 0, foreground = -1;
  int last_row = -1, last_column = -1;  // where the last character went
  bool wrap_due = false;
  const auto clamp_cursor = [&] {
    row = std::clamp(row, 0, rows - 1);
    column = std::clamp(column, 0, columns - 1);
    wrap_due = false;
  };
  const auto line_feed = [&] {
    if (row == rows - 1) {
      cells.erase(cells.begin());
      cells.emplace_back(index_of(columns));
    } else {
      ++row;
    }
  };
  for (std::size_t i = 0; i < out.size();) {
    const char c = out[i];
    if (c == '\x1b' && i + 1 < out.size()) {
      const char kind = out[i + 1];
      if (kind == '[') {
        std::size_t end = i + 2;
        while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
        if (end >= out.size()) break;
        const std::string_view body = out.substr(i + 2, end - i - 2);
        std::vector<int> p;
        const bool private_mode = !body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '=');
        for (std::size_t k = 0; k <= body.size(); ++k) {
          if (p.empty() || body[k - 1] == ';') p.push_back(-1);
          if (k < body.size() && body[k] >= '0' && body[k] <= '9')
            p.back() = std::max(p.back(), 0) * 10 + (body[k] - '0');
        }
        const auto arg = [&](std::size_t n, int otherwise) { return n < p.size() && p[n] >= 0 ? p[n] : otherwise; };
        const char final_byte = out[end];
        i = end + 1;
        if (private_mode) continue;
        switch (final_byte) {
          case 'H':
          case 'f':
            row = arg(0, 1) - 1;
            column = arg(1, 1) - 1;
            clamp_cursor();
            break;
          case 'A': row -= arg(0, 1), clamp_cursor(); break;
          case 'B': row += arg(0, 1), clamp_cursor(); break;
          case 'C': column += arg(0, 1), clamp_cursor(); break;
          case 'D': column -= arg(0, 1), clamp_cursor(); break;
          case 'G': column = arg(0, 1) - 1, clamp_cursor(); break;
          case 'd': row = arg(0, 1) - 1, clamp_cursor(); break;
          case 'K':
            for (int x = arg(0, 0) == 0 ? column : 0; x < columns; ++x) cells[index_of(row)][index_of(x)] = {};
            break;
          case 'X':
            for (int x = column; x < std::min(columns, column + arg(0, 1)); ++x) cells[index_of(row)][index_of(x)] = {};
            break;
          case 'J':
            for (int y = arg(0, 0) == 0 ? row : 0; y < rows; ++y) {
              for (int x = y == row && arg(0, 0) == 0 ? column : 0; x < columns; ++x)
                cells[index_of(y)][index_of(x)] = {};
            }
            break;
          case 'm':
            for (std::size_t k = 0; k < p.size(); ++k) {
              if (p[k] <= 0 || p[k] == 39) foreground = -1;
              if (p[k] == 38 && k + 2 < p.size() && p[k + 1] == 5) {
                foreground = p[k + 2];
                k += 2;
              } else if (p[k] == 38 && k + 4 < p.size() && p[k + 1] == 2) {
                foreground = -2;  // a 24-bit colour names no image here
                k += 4;
              }
            }
            break;
          default: break;
        }
        continue;
      }
      if (kind == 'P' || kind == '_' || kind == ']' || kind == '^') {
        // A string up to its terminator (or a bell, for Esc ]).
        std::size_t end = i + 2;
        while (end < out.size() && !(out[end] == '\x1b' && end + 1 < out.size() && out[end + 1] == '\\') &&
               !(kind == ']' && out[end] == '\x07')) {
          ++end;
        }
        i = end + (end < out.size() && out[end] == '\x07' ? 1 : 2);
        continue;
      }
      // Esc ( B and the like take one byte more; Esc = and Esc 7 none.
      i += kind == '(' || kind == ')' || kind == '#' ? 3 : 2;
      continue;
    }
    if (c == '\r') {
      column = 0, wrap_due = false, ++i;
      continue;
    }
    if (c == '\n') {
      line_feed(), wrap_due = false, ++i;
      continue;
    }
    if (c == '\b') {
      column = std::max(column - 1, 0), wrap_due = false, ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      ++i;
      continue;
    }
    char32_t code_point = 0;
    i = next_code_point(out, i, code_point);
    if (is_combining(code_point)) {
      if (last_row >= 0) cells[index_of(last_row)][index_of(last_column)].text += code_point;
      continue;
    }
    if (wrap_due) {
      column = 0;
      line_feed();
    }
    cells[index_of(row)][index_of(column)] = {std::u32string(1, code_point), foreground};
    last_row = row, last_column = column;
    wrap_due = column == columns - 1;
    if (!wrap_due) ++column;
  }
  return cells;
}

// What kitty shows of our image on the cells of its placeholders: the image
// is fitted onto its placement's cells (so exact only when it is just that
// large), and each placeholder cell shows the part its marks name.
struct PlaceholderScreen {
  RgbImage image;  // the placement's cells' pixels
  int left = -1, top = -1, columns = 0, rows = 0;
  std::string problem;
};

PlaceholderScreen decode_placeholders(std::string_view out, int columns, int rows, int cell_width, int cell_height) {
  PlaceholderScreen screen;
  const std::string passed = passed_through_tmux(out);
  int id = 0;
  for (const KittyCommand& command : kitty_commands(passed)) {
    if (command.keys.count("a") && command.keys.at("a") == "T") {
      id = number(command, "i");
      screen.columns = number(command, "c");
      screen.rows = number(command, "r");
      if (!command.keys.count("U") || command.keys.at("U") != "1") screen.problem = "not a virtual placement";
    }
  }
  const KittyScreen image = decode_kitty(passed);
  if (!image.problem.empty() || !image.shown) {
    screen.problem = image.shown ? image.problem : "no image shown";
    return screen;
  }
  if (image.image.width != screen.columns * cell_width || image.image.height != screen.rows * cell_height) {
    screen.problem = "kitty would scale the image onto its cells";
    return screen;
  }
  const std::vector<std::vector<Cell>> cells = screen_cells(passed, columns, rows);
  screen.image.resize(image.image.width, image.image.height);
  std::vector<bool> covered(index_of(screen.columns * screen.rows));
  const auto mark_index = [](char32_t mark) {
    return static_cast<int>(
        std::find(std::begin(platform::kitty_placeholder_marks), std::end(platform::kitty_placeholder_marks), mark) -
        std::begin(platform::kitty_placeholder_marks));
  };
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const Cell& cell = cells[index_of(y)][index_of(x)];
      if (cell.text.empty() || cell.text[0] != platform::kitty_placeholder) continue;
      if (cell.foreground != id || cell.text.size() != 3) {
        screen.problem = "a placeholder that names no row and column of our image";
        continue;
      }
      const int image_row = mark_index(cell.text[1]), image_column = mark_index(cell.text[2]);
      if (image_row >= screen.rows || image_column >= screen.columns) {
        screen.problem = "a placeholder beyond the placement";
        continue;
      }
      if (screen.left < 0) screen.left = x - image_column, screen.top = y - image_row;
      if (x - image_column != screen.left || y - image_row != screen.top) screen.problem = "placeholders out of order";
      covered[index_of(image_row * screen.columns + image_column)] = true;
      for (int py = 0; py < cell_height; ++py) {
        for (int px = 0; px < cell_width; ++px) {
          const int ix = image_column * cell_width + px, iy = image_row * cell_height + py;
          screen.image.at(ix, iy) = image.image.at(ix, iy);
        }
      }
    }
  }
  if (std::find(covered.begin(), covered.end(), false) != covered.end())
    screen.problem = "cells of the image not shown";
  return screen;
}

// The headless picture enlarged `scale` times at the top left of the cells
// it takes, black beyond it.
RgbImage on_whole_cells(const RgbImage& picture, int scale, int cell_width, int cell_height) {
  const int width = picture.width * scale, height = picture.height * scale;
  RgbImage out;
  out.resize((width + cell_width - 1) / cell_width * cell_width,
             (height + cell_height - 1) / cell_height * cell_height);
  const RgbImage scaled = scaled_nearest(picture, width, height);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) out.at(x, y) = x < width && y < height ? scaled.at(x, y) : Rgb{0, 0, 0};
  }
  return out;
}

// What tmux itself answers (its name, its device attributes), and what the
// terminal it runs in answers through its passthrough.
constexpr const char* tmux_own_answers = "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c";
std::string outer_kitty_answers(int cell_width, int cell_height) {
  return "\x1b_Gi=31;OK\x1b\\\x1b[6;" + std::to_string(cell_height) + ';' + std::to_string(cell_width) + "t\x1b[0n";
}
constexpr const char* wrapped_kitty_query = "\x1bPtmux;\x1b\x1b_Gi=31,";

TerminalRunOptions inside_tmux(int columns, int rows) {
  TerminalRunOptions options;
  options.arguments = {"picture"};
  options.columns = columns;
  options.rows = rows;
  // tmux's guess of a pane's pixels where its terminal tells none: cells of 16x32.
  options.pixel_width = columns * 16;
  options.pixel_height = rows * 32;
  options.environment = {{"TMUX", "/tmp/tmux-0/default,1,0"}, {"TERM", "screen-256color"}, {"STY", ""}};
  return options;
}

TEST(TerminalKittyThroughTmux, ShowsTheExactPixelsOnPlaceholderCellsAtOnceAndTwice) {
  const struct {
    int columns, rows, cell_width, cell_height;
    int scale;  // of the 640x480 picture
  } cases[] = {
      // 900x540 pixels: 640 fits once, on 72 cells of 9 (648 pixels).
      {100, 30, 9, 18, 1},
      {100, 30, 10, 20, 1},
      // 1440x1080: twice, on 143 cells of 9 and 54 rows of 18.
      {160, 60, 9, 18, 2},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows) + " cells of " +
                             std::to_string(c.cell_width) + "x" + std::to_string(c.cell_height);
    TerminalRun run("klopf_device_probe", inside_tmux(c.columns, c.rows));
    ASSERT_TRUE(run.started()) << name;
    ASSERT_TRUE(run.wait_for("\x1b[c")) << name;
    run.type(tmux_own_answers);
    ASSERT_TRUE(run.wait_for(wrapped_kitty_query)) << name;
    run.type(outer_kitty_answers(c.cell_width, c.cell_height));
    ASSERT_TRUE(run.wait_for("a=T,U=1")) << name;
    settle(run);
    const std::size_t first_picture_end = run.output().size();
    run.type("7");
    settle(run);
    EXPECT_EQ(unwrapped_kitty_commands(run.output()), 0u) << name << ": tmux would swallow them";
    const PlaceholderScreen screen = decode_placeholders(run.output(), c.columns, c.rows, c.cell_width, c.cell_height);
    EXPECT_EQ(screen.problem, "") << name;
    const RgbImage expected =
        on_whole_cells(headless_picture("klopf_device_probe", {"picture"}, "key 7\nsnap keys\n", "keys"), c.scale,
                       c.cell_width, c.cell_height);
    const Difference d = compare(screen.image, expected, 0);
    EXPECT_EQ(d.pixels, 0) << name << ": " << d.first;
    // Centred on the terminal's cells.
    EXPECT_EQ(screen.left, (c.columns - screen.columns) / 2) << name;
    EXPECT_EQ(screen.top, (c.rows - screen.rows) / 2) << name;
    // The key's echo went as a frame edit of a few cells, the placeholders
    // stayed as they were.
    const std::string later = passed_through_tmux(std::string_view(run.output()).substr(first_picture_end));
    ASSERT_FALSE(kitty_commands(later).empty()) << name;
    for (const KittyCommand& command : kitty_commands(later)) {
      EXPECT_EQ(command.keys.at("a"), "f") << name;
      EXPECT_LE(number(command, "s") * number(command, "v"), 8 * 16 * 3 * c.scale * c.scale) << name;
    }
    EXPECT_EQ(later.find("\U0010EEEE"), std::string::npos) << name;

    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 255) << name;
    EXPECT_FALSE(decode_kitty(passed_through_tmux(run.output())).shown)
        << name << ": the image was left on the terminal";
  }
}

TEST(TerminalKittyThroughTmux, AResizedPaneKeepsTheOuterTerminalsCellSize) {
  TerminalRun run("klopf_device_probe", inside_tmux(100, 30));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[c"));
  run.type(tmux_own_answers);
  ASSERT_TRUE(run.wait_for(wrapped_kitty_query));
  run.type(outer_kitty_answers(9, 18));
  ASSERT_TRUE(run.wait_for("a=T,U=1"));
  settle(run);
  // tmux gives the larger pane its guess of 16x32-pixel cells again.
  const std::size_t before = run.output().size();
  run.terminal().resize(160, 60, 160 * 16, 60 * 32);
  ASSERT_TRUE(run.wait_for("a=T,U=1", before));
  settle(run);
  const std::string resized = run.output().substr(before);
  const PlaceholderScreen screen = decode_placeholders(resized, 160, 60, 9, 18);
  EXPECT_EQ(screen.problem, "");
  const Difference d = compare(
      screen.image,
      on_whole_cells(headless_picture("klopf_device_probe", {"picture"}, "snap moment\n", "moment"), 2, 9, 18), 0);
  EXPECT_EQ(d.pixels, 0) << d.first;
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
}

TEST(TerminalKittyThroughTmux, AnAbsurdOuterCellSizeIsBoundedAndSigtermGivesTheTerminalBack) {
  TerminalRunOptions options = inside_tmux(80, 25);
  options.pixel_width = options.pixel_height = 65535;
  TerminalRun run("klopf_device_probe", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[c"));
  run.type(tmux_own_answers);
  ASSERT_TRUE(run.wait_for(wrapped_kitty_query));
  run.type("\x1b_Gi=31;OK\x1b\\\x1b[6;2147483647;2147483647t\x1b[0n");
  ASSERT_TRUE(run.wait_for("a=T,U=1"));
  run.program().signal(SIGTERM);
  EXPECT_EQ(run.wait_for_exit(), 255);
  const std::vector<KittyCommand> commands = kitty_commands(passed_through_tmux(run.output()));
  ASSERT_FALSE(commands.empty());
  // Cells of at most 64x128 pixels, the picture on the terminal's cells.
  EXPECT_LE(number(commands.front(), "s"), 80 * platform::max_cell_width);
  EXPECT_LE(number(commands.front(), "v"), 25 * platform::max_cell_height);
  EXPECT_LE(number(commands.front(), "c"), 80);
  EXPECT_LE(number(commands.front(), "r"), 25);
  const std::string& out = run.output();
  EXPECT_NE(out.rfind(platform::kitty_delete_ours(true) + std::string(platform::terminal_give_back)), std::string::npos)
      << "the image was left on the terminal";
}

struct TmuxDetectionCase {
  const char* name;
  bool tmux_environment;
  const char* tmux_answers;   // typed once the first queries have come
  const char* outer_answers;  // typed once the wrapped queries have come; null: none sent
  bool kitty;                 // else half-blocks
};

TEST(TerminalKittyThroughTmux, TakesKittyOnlyFromANewTmuxThatPassesTheAnswerOnAndKeepsTheKeys) {
  const std::string outer = outer_kitty_answers(10, 20);
  const TmuxDetectionCase cases[] = {
      {"tmux 3.3a passing kitty on", true, tmux_own_answers, outer.c_str(), true},
      {"a tmux of the next version", true, "\x1bP>|tmux next-3.5\x1b\\\x1b[?1;2c", outer.c_str(), true},
      {"tmux found by asking alone", false, "\x1bP>|tmux 3.4\x1b\\\x1b[?1;2c", outer.c_str(), true},
      // Passthrough off: tmux drops the wrapped queries, nothing comes.
      {"passthrough off", true, tmux_own_answers, "", false},
      {"outer terminal without kitty graphics", true, tmux_own_answers, "\x1b[?62;22c\x1b[0n", false},
      {"kitty refusing", true, tmux_own_answers, "\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[0n", false},
      // WezTerm answers kitty's query but draws no placeholders.
      {"WezTerm outside", true, tmux_own_answers,
       "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b]1337;ReportCellSize=20.0;10.0;1.0\x1b\\\x1b[0n", false},
      {"tmux too old", true, "\x1bP>|tmux 3.2a\x1b\\\x1b[?1;2c", nullptr, false},
      {"tmux without a version", true, "\x1bP>|tmux\x1b\\\x1b[?1;2c", nullptr, false},
      {"GNU screen", true, "\x1b[?1;2c", nullptr, false},
  };
  for (const TmuxDetectionCase& c : cases) {
    TerminalRunOptions options = inside_tmux(100, 30);
    if (!c.tmux_environment) options.environment = {{"TMUX", ""}, {"STY", ""}, {"TERM", "xterm-256color"}};
    TerminalRun run("klopf_device_probe", options);
    ASSERT_TRUE(run.started()) << c.name;
    ASSERT_TRUE(run.wait_for("\x1b[c")) << c.name;
    if (c.tmux_environment) {
      EXPECT_EQ(run.output().find("_Gi=31"), std::string::npos) << c.name << ": asked tmux for kitty graphics";
    }
    run.type("x");
    run.type(c.tmux_answers);
    if (c.outer_answers) {
      ASSERT_TRUE(run.wait_for(wrapped_kitty_query)) << c.name;
      run.type("y");
      run.type(c.outer_answers);
    } else {
      run.type("y");
    }
    ASSERT_TRUE(run.wait_for(c.kitty ? "a=T,U=1" : "\u2580")) << c.name;
    settle(run);
    // Late answers are no keys either (nor do they change the picture
    // before it starts anew).
    run.type(std::string(tmux_own_answers) + "\x1b_Gi=31;OK\x1b\\\x1b[0nz");
    settle(run);
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 255) << c.name;
    const std::string& out = run.output();
    if (!c.outer_answers) {
      EXPECT_EQ(out.find("\x1bPtmux;"), std::string::npos) << c.name << ": asked through tmux";
    }
    EXPECT_EQ(out.find(c.kitty ? "\u2580" : "\x1b_Ga=T"), std::string::npos) << c.name;
    EXPECT_EQ(out.substr(out.rfind(platform::terminal_give_back) + platform::terminal_give_back.size()),
              "120 121 122 ^C\r\n\r\n")
        << c.name;
  }
}

// The terminal tmux runs in: a pseudo-terminal of the test's own, on which
// a tmux client shows the server's pane, answering as kitty does.
class OuterKitty {
 public:
  OuterKitty(const Tmux& tmux, int columns, int rows, int cell_width, int cell_height)
      : cell_width_(cell_width), cell_height_(cell_height), run_(klopf_test::on_path("tmux").string(), [&] {
          TerminalRunOptions options;
          options.arguments = {"-u", "-L", tmux.socket(), "-f", "/dev/null", "attach"};
          options.columns = columns;
          options.rows = rows;
          options.environment = {{"TERM", "xterm-256color"}, {"TMUX", ""}};
          return options;
        }()) {}

  bool started() const { return run_.started(); }
  TerminalRun& run() { return run_; }
  const std::string& output() const { return run_.output(); }
  void type(std::string_view keys) { run_.type(keys); }

  // Reads what tmux draws, answering kitty's query, the cell size and the
  // status report as they come, until `done` holds.
  bool read_until(const std::function<bool()>& done, int seconds = 30) {
    return run_.terminal().collect_until(
        [&] {
          answer("\x1b_Gi=31,", "\x1b_Gi=31;OK\x1b\\", kitty_at_);
          answer("\x1b[16t", "\x1b[6;" + std::to_string(cell_height_) + ';' + std::to_string(cell_width_) + 't',
                 cell_size_at_);
          answer("\x1b[5n", "\x1b[0n", status_at_);
          return done();
        },
        seconds);
  }
  // Reads until it has drawn nothing for a while.
  void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::size_t size = output().size();
    Clock::time_point changed = Clock::now();
    read_until([&] {
      if (output().size() != size) size = output().size(), changed = Clock::now();
      return Clock::now() - changed > std::chrono::milliseconds(700);
    });
  }
  bool asked_for_kitty() const { return kitty_at_ > 0; }

 private:
  void answer(std::string_view query, const std::string& reply, std::size_t& from) {
    const std::size_t found = output().find(query, from);
    if (found == std::string::npos) return;
    from = found + query.size();
    run_.type(reply);
  }

  int cell_width_, cell_height_;
  TerminalRun run_;
  std::size_t kitty_at_ = 0, cell_size_at_ = 0, status_at_ = 0;
};

// Reads until what tmux drew shows `expected` on placeholder cells; the
// last difference, and what was wrong with the placeholders.
Difference wait_for_placeholders(OuterKitty& outer, const RgbImage& expected, int columns, int rows, int cell_width,
                                 int cell_height, std::string& problem, int seconds = 30) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  Difference d;
  do {
    outer.settle();
    const PlaceholderScreen screen = decode_placeholders(outer.output(), columns, rows, cell_width, cell_height);
    problem = screen.problem;
    d = compare(screen.image, expected, 0);
    if (problem.empty() && d.pixels == 0) return d;
  } while (Clock::now() < deadline);
  return d;
}

TEST(TerminalKittyThroughTmux, InARealTmuxWithPassthroughKlopfwerkShowsItsExactMenuAndReadout) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  constexpr int columns = 100, rows = 30, cell_width = 10, cell_height = 20;
  Tmux tmux(columns, rows, "", {"allow-passthrough on", "status off"});
  ASSERT_TRUE(tmux.started());
  OuterKitty outer(tmux, columns, rows, cell_width, cell_height);
  ASSERT_TRUE(outer.started());
  // The client draws the pane first; the program starts once it is shown.
  ASSERT_TRUE(outer.read_until([&] { return !outer.output().empty(); }));
  outer.settle();
  ASSERT_TRUE(tmux.respawn(terminal_program_command("klopfwerk")));
  ASSERT_TRUE(outer.read_until([&] { return outer.output().find("a=T,U=1") != std::string::npos; }));
  std::string problem;
  Difference d =
      wait_for_placeholders(outer,
                            on_whole_cells(headless_picture("klopfwerk", {}, "wait 1000\nsnap menu\nkey 5\n", "menu"),
                                           1, cell_width, cell_height),
                            columns, rows, cell_width, cell_height, problem);
  EXPECT_EQ(problem, "") << "menu";
  EXPECT_EQ(d.pixels, 0) << "menu: " << d.first;

  outer.type("4");
  outer.settle();
  wait_for_the_start_of_a_second();
  outer.type("aaaaaaaaaaaaaaa");
  d = wait_for_placeholders(
      outer,
      on_whole_cells(
          headless_picture("klopfwerk", {},
                           "wait 500\nkey 4\nwait 500\nkey aaaaaaaaaaaaaaa\nwait 2000\nsnap fix\nkey 5\n", "fix"),
          1, cell_width, cell_height),
      columns, rows, cell_width, cell_height, problem);
  EXPECT_EQ(problem, "") << "Fix readout";
  EXPECT_EQ(d.pixels, 0) << "Fix readout: " << d.first;
  EXPECT_EQ(tmux.capture().find("\u2580"), std::string::npos) << "half-blocks as well";
}

TEST(TerminalKittyThroughTmux, InARealTmuxWithoutPassthroughShowsHalfBlocksAndNothingLeaks) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  constexpr int columns = 100, rows = 30;
  Tmux tmux(columns, rows, "", {"allow-passthrough off", "status off"});
  ASSERT_TRUE(tmux.started());
  OuterKitty outer(tmux, columns, rows, 10, 20);
  ASSERT_TRUE(outer.started());
  ASSERT_TRUE(outer.read_until([&] { return !outer.output().empty(); }));
  outer.settle();
  ASSERT_TRUE(tmux.respawn(terminal_program_command("klopf_device_probe", "picture")));
  ASSERT_TRUE(outer.read_until([&] { return outer.output().find("\u2580") != std::string::npos; }));
  outer.settle();
  outer.type("7");
  BlockScreen screen;
  // Any byte of a query come back as a key would show among the keys' echo.
  const Difference d =
      wait_for_blocks(tmux, headless_picture("klopf_device_probe", {"picture"}, "key 7\nsnap keys\n", "keys"), screen);
  EXPECT_EQ(d.pixels, 0) << d.first;
  EXPECT_FALSE(outer.asked_for_kitty()) << "a wrapped query reached the terminal";
  const std::string pane = tmux.capture();
  for (const char* stray : {"tmux;", "Gi=31", "[16t", "[5n"}) {
    EXPECT_EQ(pane.find(stray), std::string::npos) << stray << " shown in the pane";
    EXPECT_EQ(outer.output().find(stray), std::string::npos) << stray << " reached the terminal";
  }
}

// The half-block cells in what the program sent, drawn as a terminal
// would: "Esc [ row ; column H" moves, "38;5;n" / "48;5;n" or "38;2;r;g;b"
// / "48;2;r;g;b" colour, each U+2580 fills a cell and moves on. The colours
// as 256-colour numbers (24-bit ones as -1).
struct SentCell {
  int ink = -1, paper = -1;
};
std::map<std::pair<int, int>, SentCell> sent_block_cells(const std::string& out, bool& direct_colour_seen) {
  std::map<std::pair<int, int>, SentCell> cells;
  int row = 1, column = 1, ink = -1, paper = -1;
  for (std::size_t i = 0; i < out.size();) {
    if (out.compare(i, 2, "\x1b[") == 0) {
      std::size_t end = i + 2;
      while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
      if (end >= out.size()) break;
      std::vector<int> p;
      for (std::size_t k = i + 2; k < end; ++k) {
        if (p.empty() || out[k - 1] == ';') p.push_back(0);
        if (out[k] != ';') p.back() = p.back() * 10 + (out[k] - '0');
      }
      if (out[end] == 'H' && p.size() == 2) row = p[0], column = p[1];
      if (out[end] == 'm') {
        for (std::size_t k = 0; k < p.size(); ++k) {
          if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (p[k] == 38 ? ink : paper) = p[k + 2];
            k += 2;
          } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            direct_colour_seen = true;
            k += 4;
          }
        }
      }
      i = end + 1;
    } else if (out.compare(i, 3, "\u2580") == 0) {
      cells[{row, column}] = {ink, paper};
      ++column;
      i += 3;
    } else {
      ++i;
    }
  }
  return cells;
}

TEST(TerminalBlocks, TheSixteenColoursAreNearlyTheSameIn256Colours) {
  // xterm's cube and grey ramp as terminals show them.
  const auto rgb_of = [](int colour) {
    if (colour >= 232) {
      const auto grey = static_cast<std::uint8_t>(8 + 10 * (colour - 232));
      return Rgb{grey, grey, grey};
    }
    const int levels[] = {0, 95, 135, 175, 215, 255};
    const int i = colour - 16;
    return Rgb{static_cast<std::uint8_t>(levels[i / 36]), static_cast<std::uint8_t>(levels[i / 6 % 6]),
               static_cast<std::uint8_t>(levels[i % 6])};
  };
  for (const Rgb& pc : platform::standard_palette) {
    const int colour = platform::nearest_of_256_colours(pc);
    ASSERT_GE(colour, 16);
    EXPECT_LE(channel_difference(rgb_of(colour), pc), 10) << int{pc.r} << "/" << int{pc.g} << "/" << int{pc.b};
  }
}

TEST(TerminalBlocks, In256ColoursWhereTheTerminalKeepsNo24BitColour) {
  const struct {
    const char* name;
    const char* read_back;  // the terminal's answer to the colour read back
    bool direct;
  } cases[] = {
      {"colour not kept", "\x1bP1$r0m\x1b\\", false},
      {"colour kept", "\x1bP1$r0;48:2::1:2:3m\x1b\\", true},
  };
  for (const auto& c : cases) {
    TerminalRunOptions options;
    options.arguments = {"picture"};
    options.columns = 100;
    options.rows = 30;
    options.environment = {
        {"KLOPF_TERMINAL_GRAPHICS", "blocks"}, {"COLORTERM", ""}, {"TMUX", ""}, {"STY", ""}, {"TERM", "xterm"}};
    TerminalRun run("klopf_device_probe", options);
    ASSERT_TRUE(run.started()) << c.name;
    ASSERT_TRUE(run.wait_for("\x1bP$qm")) << c.name << ": the colours were not read back";
    run.type(c.read_back);
    run.type("\x1b[?62;22c");
    ASSERT_TRUE(run.wait_for("\u2580")) << c.name;
    settle(run);
    run.type("7");
    settle(run);
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 255) << c.name;
    bool direct_seen = false;
    // What was drawn after the questions (which set a colour of their own).
    const std::string& out = run.output();
    const auto cells = sent_block_cells(out.substr(out.find(platform::device_attributes_query)), direct_seen);
    EXPECT_EQ(direct_seen, c.direct) << c.name;
    if (c.direct) continue;
    // Each cell in the 256 colours nearest to the mean of its pixels.
    const RgbImage expected =
        scaled_mean(headless_picture("klopf_device_probe", {"picture"}, "key 7\nsnap moment\n", "moment"), 80, 60);
    ASSERT_EQ(cells.size(), 80u * 30u) << c.name;
    long wrong = 0;
    for (const auto& [place, cell] : cells) {
      const int x = place.second - 11, y = 2 * (place.first - 1);
      if (cell.ink != platform::nearest_of_256_colours(expected.at(x, y)) ||
          cell.paper != platform::nearest_of_256_colours(expected.at(x, y + 1))) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

// ------------------------------------------------------------- detection

TEST(TerminalAnswers, TakesOnlyWellFormedAnswersAndBoundsTheSizes) {
  const struct {
    const char* reply;
    bool kitty, attributes, sixel;
    int width, height;
  } cases[] = {
      {"_Gi=31;OK", true, false, false, 0, 0},
      {"_Gi=31;OKAY", false, false, false, 0, 0},
      {"_Gi=31;ENOENT:no such image", false, false, false, 0, 0},
      {"_Gi=32;OK", false, false, false, 0, 0},
      {"[?62;4;22c", false, true, true, 0, 0},
      {"[?4;1c", false, true, false, 0, 0},
      {"[?1;2c", false, true, false, 0, 0},
      {"[?62;4x;22c", false, false, false, 0, 0},
      {"[?62;;4c", false, false, false, 0, 0},
      {"[>1;4;0c", false, false, false, 0, 0},
      {"[4;600;1000t", false, false, false, 1000, 600},
      {"[4.121;600;1000t", false, false, false, 0, 0},
      {"[4;600.5;1000t", false, false, false, 0, 0},
      {"[4;600;1000;7t", false, false, false, 0, 0},
      {"[4;600t", false, false, false, 0, 0},
      {"[8;25;80t", false, false, false, 0, 0},
      {"[4;0;1000t", false, false, false, 0, 0},
      {"[4;-600;1000t", false, false, false, 0, 0},
      // No screen is that large: as large as the largest one.
      {"[4;100000;100000t", false, false, false, 16384, 16384},
      {"[4;2147483647;2147483647t", false, false, false, 16384, 16384},
      {"[4;99999999999999999999;640t", false, false, false, 640, 16384},
  };
  for (const auto& c : cases) {
    platform::TerminalAnswers answers;
    answers.take(c.reply);
    EXPECT_EQ(answers.kitty_graphics, c.kitty) << c.reply;
    EXPECT_EQ(answers.device_attributes, c.attributes) << c.reply;
    EXPECT_EQ(answers.sixel, c.sixel) << c.reply;
    EXPECT_EQ(answers.pixel_width, c.width) << c.reply;
    EXPECT_EQ(answers.pixel_height, c.height) << c.reply;
  }
}

TEST(TerminalAnswers, TakesTmuxsNameAndVersionTheCellSizeAndTheStatusReport) {
  const struct {
    const char* reply;
    bool tmux;
    int major, minor;
    bool passes;  // new enough to pass kitty images on
    int cell_width, cell_height;
    bool status;
  } cases[] = {
      {"P>|tmux 3.3a", true, 3, 3, true, 0, 0, false},
      {"P>|tmux 3.4", true, 3, 4, true, 0, 0, false},
      {"P>|tmux next-3.5", true, 3, 5, true, 0, 0, false},
      {"P>|tmux 10.0", true, 10, 0, true, 0, 0, false},
      {"P>|tmux 3.2a", true, 3, 2, false, 0, 0, false},
      {"P>|tmux 2.9", true, 2, 9, false, 0, 0, false},
      {"P>|tmux master", true, 0, 0, false, 0, 0, false},
      {"P>|tmux 3", true, 0, 0, false, 0, 0, false},
      {"P>|tmux 99999999999.1", true, 9999, 1, true, 0, 0, false},
      {"P>|tmuxed 3.3", false, 0, 0, false, 0, 0, false},
      {"P>|XTerm(390)", false, 0, 0, false, 0, 0, false},
      {"[6;20;10t", false, 0, 0, false, 10, 20, false},
      {"[6;100000;100000t", false, 0, 0, false, platform::max_cell_width, platform::max_cell_height, false},
      {"[6;0;10t", false, 0, 0, false, 0, 0, false},
      {"[6;20t", false, 0, 0, false, 0, 0, false},
      {"[0n", false, 0, 0, false, 0, 0, true},
      {"[3n", false, 0, 0, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    platform::TerminalAnswers answers;
    answers.take(c.reply);
    EXPECT_EQ(answers.tmux, c.tmux) << c.reply;
    EXPECT_EQ(answers.tmux_major, c.major) << c.reply;
    EXPECT_EQ(answers.tmux_minor, c.minor) << c.reply;
    EXPECT_EQ(platform::tmux_may_pass_pictures(answers), c.passes) << c.reply;
    EXPECT_EQ(answers.cell_width, c.cell_width) << c.reply;
    EXPECT_EQ(answers.cell_height, c.cell_height) << c.reply;
    EXPECT_EQ(answers.status_report, c.status) << c.reply;
    EXPECT_FALSE(answers.iterm_images) << c.reply;
  }
  // Inside tmux only kitty's answer through the passthrough brings pictures.
  platform::TerminalAnswers sixel_tmux;
  sixel_tmux.take("P>|tmux 3.4");
  sixel_tmux.take("[?62;4c");
  EXPECT_EQ(platform::graphics_from_answers(sixel_tmux), platform::TerminalGraphics::blocks);
  sixel_tmux.take("_Gi=31;OK");
  EXPECT_EQ(platform::graphics_from_answers(sixel_tmux), platform::TerminalGraphics::kitty);
}

TEST(TerminalKittyThroughTmux, WrapsEveryEscapeAndMarksRowsAndColumnsAsKittyDoes) {
  EXPECT_EQ(platform::wrapped_for_tmux("\x1b_Ga=q\x1b\\"), "\x1bPtmux;\x1b\x1b_Ga=q\x1b\x1b\\\x1b\\");
  EXPECT_EQ(passed_through_tmux(platform::wrapped_for_tmux("\x1b[16t") + "x"), "\x1b[16tx");
  // The first, some middle and the last of kitty's marks.
  const std::pair<std::size_t, char32_t> marks[] = {{0, 0x0305},  {1, 0x030D},  {29, 0x036F},
                                                    {30, 0x0483}, {69, 0x06D6}, {296, 0x1D244}};
  for (const auto& [index, mark] : marks) EXPECT_EQ(platform::kitty_placeholder_marks[index], mark) << index;
  std::string cell;
  platform::append_kitty_placeholder(cell, 1, 2);
  EXPECT_EQ(cell, "\U0010EEEE\u030D\u030E");
}

struct DetectionCase {
  // One way a terminal may answer the program's questions, and the sequence by which the resulting
  // picture is known.
  const char* name;
  const char* answer;  // typed once the queries have come; null: none
  const char* shows;   // what only the chosen picture sends
};

void PrintTo(const DetectionCase& c, std::ostream* out) { *out << c.name; }

// The plain tests named TerminalDetection further down form a suite of their own, as these run
// under Terminals/TerminalDetection.
class TerminalDetection : public testing::TestWithParam<DetectionCase> {};

// The test plays the terminal: it waits for the questions, mixes keys with its answers, and
// finally reads in the probe's last print which bytes arrived as keys.
TEST_P(TerminalDetection, ChoosesThePictureAndKeepsTheKeysTypedMeanwhile) {
  const DetectionCase& c = GetParam();
  TerminalRunOptions options;
  options.arguments = {"picture"};
  options.columns = 100;
  options.rows = 30;
  // Set here so that running the tests inside tmux or screen does not matter: the program asks
  // nothing where it finds a multiplexer.
  options.environment = {{"TMUX", ""}, {"STY", ""}, {"TERM", "xterm-256color"}};
  TerminalRun run("klopf_device_probe", options);
  ASSERT_TRUE(run.started());
  // Once this question has been read the kitty one must be in the output too, so it has to be
  // asked first.
  ASSERT_TRUE(run.wait_for("\x1b[c")) << "no device attributes asked";
  EXPECT_NE(run.output().find("\x1b_Gi=31,"), std::string::npos) << "no kitty query";
  // A key before the answers, one between them and one after.
  run.type("x");
  if (c.answer) run.type(c.answer);
  run.type("y");
  ASSERT_TRUE(run.wait_for(std::string(platform::terminal_take_over)));
  ASSERT_TRUE(run.wait_for(c.shows));
  settle(run);
  // An answer that comes late is still no key.
  run.type("\x1b[?62;4c\x1b_Gi=31;OK\x1b\\z");
  settle(run);
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
  const std::string& out = run.output();
  // 120, 121 and 122 are x, y and z. Any byte of an answer taken for a key would stand as a
  // further number between them.
  EXPECT_EQ(out.substr(out.rfind(platform::terminal_give_back) + platform::terminal_give_back.size()),
            "120 121 122 ^C\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalDetection,
    testing::Values(DetectionCase{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b_Ga=T"},
                    DetectionCase{"sixel_terminal", "\x1b[?63;1;2;4;6;9;15;22c", "\x1bP"},
                    DetectionCase{"iterm2", "\x1bP>|iTerm2 3.5.0\x1b\\\x1b[?62;4c", "\x1b]1337;File="},
                    DetectionCase{"iterm_cell_size", "\x1b]1337;ReportCellSize=17.0;8.0;2.0\x1b\\\x1b[?62;22c",
                                  "\x1b]1337;File="},
                    DetectionCase{"plain_terminal", "\x1b[?1;2c", "\u2580"},
                    DetectionCase{"silent_terminal", nullptr, "\u2580"}),
    [](const testing::TestParamInfo<DetectionCase>& tested) { return std::string(tested.param.name); });

TerminalRunOptions asked_terminal(const std::string& ssh_connection) {
  TerminalRunOptions options;
  options.arguments = {"picture"};
  options.columns = 100;
  options.rows = 30;
  options.environment = {
      {"TMUX", ""},    {"STY", ""},       {"TERM", "xterm-256color"}, {"SSH_CONNECTION", ssh_connection},
      {"SSH_TTY", ""}, {"SSH_CLIENT", ""}};
  return options;
}

constexpr const char* kitty_answers = "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c";

TEST(TerminalDetection, OverSshWaitsLongerForTheAnswers) {
  TerminalRun run("klopf_device_probe", asked_terminal("192.0.2.1 50000 192.0.2.2 22"));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[c"));
  // A round trip of 400 ms: past a local terminal's wait, within SSH's.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  run.type(kitty_answers);
  ASSERT_TRUE(run.wait_for("\x1b_Ga=T"));
  EXPECT_EQ(run.output().find("\u2580"), std::string::npos) << "half-blocks before the answer came";
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
}

TEST(TerminalDetection, ALateAnswerIsNoKeyAndBringsItsPictureAtTheNextStart) {
  TerminalRun run("klopf_device_probe", asked_terminal(""));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[c"));
  // No answer in time: half-blocks first.
  ASSERT_TRUE(run.wait_for("\u2580"));
  settle(run);
  run.type("x");
  run.type(kitty_answers);
  run.type("y");
  settle(run);
  EXPECT_EQ(run.output().find("\x1b_Ga=T"), std::string::npos) << "the picture changed under the program";
  // The picture starts anew for a new size: now as kitty graphics.
  run.terminal().resize(140, 52, 1400, 1040);
  ASSERT_TRUE(run.wait_for("\x1b_Ga=T"));
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
  const std::string& out = run.output();
  EXPECT_EQ(out.substr(out.rfind(platform::terminal_give_back) + platform::terminal_give_back.size()),
            "120 121 ^C\r\n\r\n");
  EXPECT_FALSE(decode_kitty(out).shown) << "the image was left on the terminal";
}

TEST(TerminalDetection, InsideAMultiplexerAsksOnlyWhatItAnswersItselfAndOnTheLinuxConsoleNothing) {
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"TMUX", "/tmp/tmux-0/default,1,0"},
                                                                                    {"STY", "1.pts-0.host"},
                                                                                    {"TERM", "screen-256color"},
                                                                                    {"TERM", "linux"}}) {
    TerminalRunOptions options;
    options.arguments = {"picture"};
    options.environment = {{"TMUX", ""}, {"STY", ""}, {"TERM", "xterm"}};
    for (auto& [set, set_value] : options.environment) {
      if (set == name) set_value = value;
    }
    TerminalRun run("klopf_device_probe", options);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("\u2580")) << name;
    // A multiplexer is asked its name and device attributes, never for a
    // picture it would swallow.
    const bool multiplexer = value != "linux";
    EXPECT_EQ(run.output().find("\x1b[c") != std::string::npos, multiplexer) << name;
    EXPECT_EQ(run.output().find("_Gi=31"), std::string::npos) << name;
    EXPECT_EQ(run.output().find("\x1b[14t"), std::string::npos) << name;
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 255);
  }
}

TEST(TerminalDetection, AsksThePixelSizeWhereTheTerminalDoesNotTellIt) {
  TerminalRunOptions options;
  options.arguments = {"picture"};
  options.columns = 100;
  options.rows = 30;
  // No pixel size is set in these options, unlike in graphics_terminal, so the program has to ask
  // for it even though the kind of picture is fixed.
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "sixel"}};
  TerminalRun run("klopf_device_probe", options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("\x1b[14t"));
  // 1000x600 pixels: cells of 10x20, the picture 640x480 from row 3, column 19.
  run.type("\x1b[4;600;1000t\x1b[?62;4c");
  ASSERT_TRUE(run.wait_for("\x1b[3;19H\x1bP0;1;0q\"1;1;640;480"));
  run.type("\x03");
  EXPECT_EQ(run.wait_for_exit(), 255);
}

TEST(TerminalDetection, NoneAndAnUnknownNameKeepTheTextScreenOrRefuse) {
  TerminalRunOptions options;
  options.arguments = {"picture"};
  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "none"}};
  TerminalRun none("klopf_device_probe", options);
  ASSERT_TRUE(none.started());
  // No graphics hardware: the probe gives up on its picture.
  EXPECT_EQ(none.wait_for_exit(), 1);
  EXPECT_EQ(none.output().find("\x1b[c"), std::string::npos);

  options.environment = {{"KLOPF_TERMINAL_GRAPHICS", "ascii"}};
  TerminalRun unknown("klopf_device_probe", options);
  ASSERT_TRUE(unknown.started());
  EXPECT_EQ(unknown.wait_for_exit(), 2);
  EXPECT_NE(unknown.output().find("KLOPF_TERMINAL_GRAPHICS=ascii is not a way of showing graphics; accepted: auto, "
                                  "kitty, iterm, sixel, blocks, lines, none"),
            std::string::npos)
      << unknown.output();
}

// ------------------------------------------------------------ the screens

TEST(TerminalGraphics, SwitchesBetweenTextAndGraphicsAndRedrawsOnResize) {
  // The probe draws a picture, goes back to text and says so.
  TerminalRun run("klopf_probe", graphics_terminal("kitty", {"graphics_then_text"}, 100, 30, 10, 20));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("back"));
  const std::string& out = run.output();
  const std::size_t image = out.find("\x1b_Ga=T");
  // Searched from the picture onwards, so that a delete sent before it does not count.
  const std::size_t removed = out.find("\x1b_Ga=d", image);
  ASSERT_NE(image, std::string::npos);
  EXPECT_NE(removed, std::string::npos) << "the picture stayed over the text screen";
  // The order matters as well: the picture has to be gone before the text is written.
  EXPECT_LT(removed, out.find("back"));
  run.wait_for_exit();

  // Resized while a picture shows: all of it again, placed for the new size.
  TerminalRun resized("klopf_device_probe", graphics_terminal("sixel", {"picture"}, 100, 30, 10, 20));
  ASSERT_TRUE(resized.started());
  ASSERT_TRUE(resized.wait_for("\"1;1;640;480"));
  settle(resized);
  // The cells stay 10x20 pixels while the terminal grows to 1400x1040, where the picture fits at
  // twice its size.
  resized.terminal().resize(140, 52, 1400, 1040);
  // This size cannot come from the first drawing, which had only 1000x600 pixels, so finding it
  // shows that the picture was sent again.
  ASSERT_TRUE(resized.wait_for("\"1;1;1280;960"));
  resized.type("\x03");
  EXPECT_EQ(resized.wait_for_exit(), 255);
}

}  // namespace
