#include "platform/graphics_surface.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "graphics/adapters.h"
#include "graphics/driver_file.h"
#include "graphics/fill_patterns.h"
#include "graphics/graphics_hooks.h"
#include "graphics/rasterizer.h"
#include "graphics/stroke_font.h"
#include "machine/cp437.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "recording/call_trace.h"

namespace platform {
namespace {

void (*driver_file_missing_hook)() = nullptr;
GraphicsTextWatcher* text_watcher = nullptr;

}  // namespace

void on_driver_file_missing(void (*hook)()) { driver_file_missing_hook = hook; }

void watch_graphics_texts(GraphicsTextWatcher* watcher) { text_watcher = watcher; }

}  // namespace platform

namespace {

using platform::machine;

enum class NamedFile { none, driver, font };

struct ErrorMessage {
  std::int16_t code;
  std::string_view text;
  NamedFile names;  // whose file name follows the text, closed by ")"
};

// A text that ends in an open bracket needs a NamedFile other than none, since grapherrormsg adds
// the name and the closing bracket only then.
constexpr ErrorMessage error_messages[] = {
    {grOk, "No error", NamedFile::none},
    {grNoInitGraph, "(GFX) graphics not installed", NamedFile::none},
    {grNotDetected, "Graphics hardware not detected", NamedFile::none},
    {grFileNotFound, "Device driver file not found (", NamedFile::driver},
    {grInvalidDriver, "Invalid device driver file (", NamedFile::driver},
    {grNoLoadMem, "Not enough memory to load driver", NamedFile::none},
    {grNoScanMem, "Out of memory in scan fill", NamedFile::none},
    {grNoFloodMem, "Out of memory in flood fill", NamedFile::none},
    {grFontNotFound, "Font file not found (", NamedFile::font},
    {grNoFontMem, "Not enough memory to load font", NamedFile::none},
    {grInvalidMode, "Invalid graphics mode for selected driver", NamedFile::none},
    {grError, "Graphics error", NamedFile::none},
    {grIOerror, "Graphics I/O error", NamedFile::none},
    {grInvalidFont, "Invalid font file (", NamedFile::font},
    {grInvalidFontNum, "Invalid font number", NamedFile::none},
    {grInvalidVersion, "Invalid version", NamedFile::none},
};

// Line styles 0..3 as 16-pixel patterns; style 4 takes the caller's.
constexpr std::uint16_t line_style_patterns[] = {
    0xFFFF,  // 0 solid
    0xCCCC,  // 1 dotted
    0xFE38,  // 2 centre: long dash, gap, short dash, gap
    0xFFE0,  // 3 dashed
};
constexpr int user_line_style = 4;

// Lives as long as the program, across several start-ups. The failed file names stay until the
// next failure of their kind, so a message can still name the file after graphresult has reset the
// code.
struct GraphicsState {
  std::int16_t error = grOk;
  ShortString failed_driver_file;
  ShortString failed_font_file;
  // The directory the last start-up was given, cut at 255 characters and
  // named as the file system names it (typed code page 437 text as UTF-8).
  std::string search_directory;
  // Kept as the caller gave it; stored() cuts it to the mode's range only when something is drawn.
  int colour = 15;
  int fill_pattern = 1;
  int fill_colour = 15;
  std::uint16_t line_pattern = 0xFFFF;
  bool thick = false;
  platform::TextStyle text;
  platform::TextScreen saved_text;
};

GraphicsState& state() {
  static GraphicsState the_state;
  return the_state;
}

// Replaces whatever code was there. Drawing calls that succeed do not come here, so an earlier
// error stays readable until graphresult or the next start-up.
void record(std::int16_t code) { state().error = code; }

// Drawing and settings need graphics mode; otherwise the call records -1.
bool graphics_on() {
  if (machine().graphics_mode) return true;
  record(grNoInitGraph);
  return false;
}

// A colour as the current mode stores it.
std::uint8_t stored(int colour) {
  const int colours = machine().framebuffer.colours;
  // Works as a mask because the colour counts are powers of two: with 16 colours, 17 becomes 1 and
  // -1 becomes 15.
  return static_cast<std::uint8_t>(colour & (colours >= 256 ? 255 : colours - 1));
}

platform::raster::Pen pen() {
  const GraphicsState& s = state();
  return {stored(s.colour), s.line_pattern, s.thick};
}

// The pointer is followed without a null check, because the state only ever holds pattern 1 or a
// number that setfillstyle has looked up successfully.
const platform::FillPattern& fill() { return *platform::fill_pattern(state().fill_pattern); }

// The emulated card, when the device shows graphics at all.
bool adapter_present() {
  platform::Device* device = machine().device;
  // With no device attached the card alone decides; a device without graphics hides the card.
  return machine().adapter != 0 && (!device || device->abilities().graphics);
}

// Leaves the recorded error, the failed file names, the search directory and the saved text screen
// alone, as they outlive a change of mode.
void set_defaults(int max_colour) {
  GraphicsState& s = state();
  s.colour = max_colour;
  s.fill_pattern = 1;
  s.fill_colour = max_colour;
  s.line_pattern = line_style_patterns[0];
  s.thick = false;
  s.text = platform::TextStyle{};  // font 0, horizontal, size 1, left/top
}

void enter_mode(const platform::AdapterMode& mode) {
  platform::Machine& m = machine();
  platform::Framebuffer& framebuffer = m.framebuffer;
  framebuffer.width = mode.width;
  framebuffer.height = mode.height;
  framebuffer.colours = mode.colours;
  framebuffer.mode_palette = mode.palette;
  framebuffer.background = 0;
  const platform::Adapter* card = platform::adapter_of(m.adapter);
  framebuffer.monochrome = card && card->monochrome_display;
  platform::raster::clear(framebuffer);
  if (platform::text_watcher) platform::text_watcher->graphics_cleared();
  // A second start-up keeps the text screen saved by the first.
  if (!m.graphics_mode) state().saved_text = m.text;
  m.graphics_mode = true;
  m.text.column = 1;
  m.text.row = 1;
  set_defaults(mode.colours - 1);
}

// Finds and checks the driver's file; grOk or the error to record.
std::int16_t load_mode(std::int16_t driver, std::int16_t mode, platform::AdapterMode& out) {
  const std::string file = platform::driver_file_name(driver);
  if (file.empty()) return grInvalidMode;
  switch (platform::find_driver_file(file, state().search_directory, driver, mode, out)) {
    // The file's word is not enough: the mode must also be known to adapter_mode, or a well-formed
    // file could introduce a mode of its own.
    case platform::DriverFileStatus::ok: return platform::adapter_mode(driver, mode) ? grOk : grInvalidMode;
    case platform::DriverFileStatus::not_found: state().failed_driver_file.assign(file); return grFileNotFound;
    case platform::DriverFileStatus::invalid:
    case platform::DriverFileStatus::not_this_driver:  // another driver's file under this name
      state().failed_driver_file.assign(file);
      return grInvalidDriver;
    case platform::DriverFileStatus::wrong_version: return grInvalidVersion;
    case platform::DriverFileStatus::mode_not_offered: return grInvalidMode;
  }
  return grInvalidDriver;
}

// On failure `driver` receives the error code and `mode` is left as it was. The failure is
// recorded here because detectgraph does nothing further with the result; initgraph records the
// same code again.
bool detect(std::int16_t& driver, std::int16_t& mode) {
  const platform::Adapter* adapter = adapter_present() ? platform::adapter_of(machine().adapter) : nullptr;
  if (!adapter) {
    driver = grNotDetected;
    record(grNotDetected);
    machine().graphics_start_result = grNotDetected;
    return false;
  }
  driver = adapter->driver;
  mode = adapter->detected_mode;
  return true;
}

}  // namespace

// Only reports the card's driver and preferred mode; no mode is entered, and on success the
// recorded error is left unchanged.
void detectgraph(std::int16_t& driver, std::int16_t& mode) {
  platform::TraceLine trace("detectgraph");
  detect(driver, mode);
  trace.result().arg(driver).arg(mode);
}

void initgraph(std::int16_t& driver, std::int16_t& mode, std::string_view path) {
  platform::TraceLine trace("initgraph");
  trace.arg(driver).arg(mode).text(path);
  state().search_directory = platform::cp437_to_utf8(path.substr(0, ShortString::capacity));
  std::int16_t code = grOk;
  platform::AdapterMode chosen{};
  if (driver == DETECT) {
    if (!detect(driver, mode)) code = grNotDetected;
  } else if (!adapter_present()) {
    code = grNotDetected;
  }
  // A driver the card cannot run finds no hardware, as on a real machine.
  if (code == grOk && platform::adapter_of(driver) && !platform::adapter_runs(machine().adapter, driver)) {
    code = grNotDetected;
  }
  if (code == grOk) code = load_mode(driver, mode, chosen);
  if (code == grOk) {
    enter_mode(chosen);
    platform::screen_changed();
  }
  record(code);
  machine().graphics_start_result = code;
  if (code == grFileNotFound && platform::driver_file_missing_hook) platform::driver_file_missing_hook();
  trace.result().arg(driver).arg(mode);
}

std::int16_t graphresult() {
  platform::TraceLine trace("graphresult");
  const std::int16_t code = state().error;
  // Reading resets the code, so a second call in a row returns grOk. Callers that need the value
  // twice must keep it.
  state().error = grOk;
  trace.result().arg(code);
  return code;
}

ShortString grapherrormsg(std::int16_t code) {
  platform::TraceLine trace("grapherrormsg");
  trace.arg(code);
  ShortString message;
  const auto known = std::find_if(std::begin(error_messages), std::end(error_messages),
                                  [&](const ErrorMessage& m) { return m.code == code; });
  if (known == std::end(error_messages)) {
    // Eight characters are enough, as the longest 16-bit value, -32768, takes six. to_chars writes
    // no terminating zero, so the length comes from the end pointer. A code of 1234, not being in
    // the table, gives "Graphics error (1234)".
    char number[8];
    const auto end = std::to_chars(number, number + sizeof number, code).ptr;
    message.assign("Graphics error (");
    message.append(std::string_view(number, static_cast<std::size_t>(end - number)));
    message.append(")");
  } else {
    message.assign(known->text);
    if (known->names != NamedFile::none) {
      // This is the name from the latest failure of that kind, whichever call the code itself came
      // from.
      message.append(known->names == NamedFile::driver ? state().failed_driver_file : state().failed_font_file);
      message.append(")");
    }
  }
  trace.result().text(message);
  return message;
}

void closegraph() {
  platform::TraceLine trace("closegraph");
  platform::Machine& m = machine();
  if (!m.graphics_mode) {
    record(grNoInitGraph);
    return;
  }
  // The pixels stay: the last graphics picture is still asked for at the end.
  m.graphics_mode = false;
  m.text = state().saved_text;
  if (platform::text_watcher) platform::text_watcher->graphics_cleared();
  platform::unload_fonts();
  platform::screen_changed();
}

void setcolor(int colour) {
  platform::TraceLine("setcolor").arg(colour);
  if (graphics_on()) state().colour = colour;
}

void setbkcolor(int colour) {
  platform::TraceLine("setbkcolor").arg(colour);
  if (!graphics_on()) return;
  // Kept to 0..15 whatever the mode's colour count, so 17 becomes 1. No pixel is rewritten, yet
  // the picture has to be shown anew.
  machine().framebuffer.background = static_cast<std::uint8_t>(colour & 15);
  platform::screen_changed();
}

void setfillstyle(int pattern, int colour) {
  platform::TraceLine("setfillstyle").arg(pattern).arg(colour);
  if (!graphics_on()) return;
  // Checked before either setting is stored, so a refused pattern also leaves the fill colour
  // unchanged. This check is what lets fill() do without one.
  if (!platform::fill_pattern(pattern)) {
    record(grError);
    return;
  }
  state().fill_pattern = pattern;
  state().fill_colour = colour;
}

void setlinestyle(int style, unsigned pattern, int thickness) {
  platform::TraceLine("setlinestyle").arg(style).arg(pattern).arg(thickness);
  if (!graphics_on()) return;
  // Both arguments are checked before anything is stored. The style's range also guards the table
  // lookup below, which has entries for 0..3 only.
  if (style < 0 || style > user_line_style || (thickness != 1 && thickness != 3)) {
    record(grError);
    return;
  }
  // The caller's pattern counts only for style 4 and is cut to its low 16 bits; for the other
  // styles it is ignored without an error.
  state().line_pattern = style == user_line_style ? static_cast<std::uint16_t>(pattern) : line_style_patterns[style];
  state().thick = thickness == 3;
}

void settextstyle(int font, int direction, int size) {
  platform::TraceLine("settextstyle").arg(font).arg(direction).arg(size);
  if (!graphics_on()) return;
  if (direction != 0 && direction != 1) {
    record(grError);
    return;
  }
  platform::TextStyle& text = state().text;
  text.direction = direction;
  text.font = font;
  // Sizes out of range are pulled in and not refused: 0 becomes 1 and 25 becomes 10.
  text.size = std::clamp(size, 1, 10);
  if (font == 0) return;
  const std::int16_t code = platform::load_font(font, state().search_directory);
  if (code == grOk) return;
  record(code);
  // These are the two font errors whose messages carry a file name; other codes leave the
  // remembered name alone.
  if (code == grFontNotFound || code == grInvalidFont) state().failed_font_file = platform::font_file_name(font);
  // Text stays drawable after a failed load, in font 0 at size 1; the new direction is kept.
  text.font = 0;
  text.size = 1;
}

void settextjustify(int horizontal, int vertical) {
  platform::TraceLine("settextjustify").arg(horizontal).arg(vertical);
  if (!graphics_on()) return;
  if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2) {
    record(grError);
    return;
  }
  state().text.horizontal = horizontal;
  state().text.vertical = vertical;
}

void outtextxy(int x, int y, std::string_view text) {
  platform::TraceLine("outtextxy").arg(x).arg(y).text(text);
  if (!graphics_on()) return;
  platform::draw_text(machine().framebuffer, x, y, text, state().text, stored(state().colour));
  if (platform::text_watcher) platform::text_watcher->text_drawn(x, y, text, state().text);
  platform::screen_changed();
}

void line(int x1, int y1, int x2, int y2) {
  platform::TraceLine("line").arg(x1).arg(y1).arg(x2).arg(y2);
  if (!graphics_on()) return;
  // Coordinates off the screen are no error: the rasterizer clips the line and draws what is
  // visible.
  platform::raster::line(machine().framebuffer, x1, y1, x2, y2, pen());
  platform::screen_changed();
}

void bar(int left, int top, int right, int bottom) {
  platform::TraceLine("bar").arg(left).arg(top).arg(right).arg(bottom);
  if (!graphics_on()) return;
  platform::raster::bar(machine().framebuffer, left, top, right, bottom, fill(), stored(state().fill_colour));
  if (platform::text_watcher) platform::text_watcher->area_filled(left, top, right, bottom);
  platform::screen_changed();
}

void bar3d(int left, int top, int right, int bottom, int depth, bool top_on) {
  platform::TraceLine("bar3d").arg(left).arg(top).arg(right).arg(bottom).arg(depth).word(top_on ? "true" : "false");
  if (!graphics_on()) return;
  platform::raster::bar3d(machine().framebuffer, left, top, right, bottom, depth, top_on, fill(),
                          stored(state().fill_colour), pen());
  if (platform::text_watcher) platform::text_watcher->area_filled(left, top, right, bottom);
  platform::screen_changed();
}

void rectangle(int left, int top, int right, int bottom) {
  platform::TraceLine("rectangle").arg(left).arg(top).arg(right).arg(bottom);
  if (!graphics_on()) return;
  platform::raster::rectangle(machine().framebuffer, left, top, right, bottom, pen());
  platform::screen_changed();
}

void circle(int x, int y, int radius) {
  platform::TraceLine("circle").arg(x).arg(y).arg(radius);
  if (!graphics_on()) return;
  // Only a negative radius is refused; with a thin pen, radius 0 draws a single pixel.
  if (radius < 0) {
    record(grError);
    return;
  }
  platform::raster::Pen circle_pen = pen();
  // Changes this copy only, so the chosen line pattern is kept for later lines; the thickness
  // still applies.
  circle_pen.pattern = 0xFFFF;  // circles ignore the line style
  platform::raster::circle(machine().framebuffer, x, y, radius, circle_pen);
  platform::screen_changed();
}

void cleardevice() {
  platform::TraceLine("cleardevice");
  if (!graphics_on()) return;
  platform::raster::clear(machine().framebuffer);
  if (platform::text_watcher) platform::text_watcher->graphics_cleared();
  platform::screen_changed();
}

// The limits of the current mode (the last one outside graphics), recorded
// as the call's result.
static int reported_limit(std::string_view name, int value) {
  platform::TraceLine trace(name);
  // Called only to record the error outside graphics mode; its answer is ignored, and the value is
  // returned either way.
  graphics_on();
  trace.result().arg(value);
  return value;
}

// The limits are the highest usable values and not counts: 16 colours give 15, and a width of 640
// gives 639.
int getmaxcolor() { return reported_limit("getmaxcolor", machine().framebuffer.colours - 1); }
int getmaxx() { return reported_limit("getmaxx", machine().framebuffer.width - 1); }
int getmaxy() { return reported_limit("getmaxy", machine().framebuffer.height - 1); }
