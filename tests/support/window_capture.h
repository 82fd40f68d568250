#pragma once
// A program's window as a person sees it, grabbed with xwd, against the
// picture the headless device records for the same keys. The PC screen fills
// a 4:3 frame centred in the window, in a black letterbox, scaled as the
// window's layout says.
#include <filesystem>
#include <optional>
#include <string>

#include "devices/window/window_layout.h"
#include "recording/png_image.h"

namespace klopf_test {

class XCommands;

bool window_capture_installed();  // xwd

// Reads an X window dump of a true-colour window (32 bits a pixel).
bool read_xwd(const std::filesystem::path& file, platform::RgbImage& image, std::string* error);

// The window's picture as the X server holds it; nothing (and the reason in
// `error`) when it cannot be taken.
std::optional<platform::RgbImage> capture_window(XCommands& x, const std::string& window, std::string* error);

// A rectangle of source pixels.
struct SourceRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// What a comparison looks at.
struct ComparedPixels {
  // Only the frame pixels that show these source pixels; all when empty.
  std::optional<SourceRect> only = std::nullopt;
  // Less those that show these (a blinking cursor's cell, say).
  std::optional<SourceRect> except = std::nullopt;
  // The letterbox too, every pixel of which must be black.
  bool letterbox = false;
  // How the window scales (KLOPF_SCALE).
  platform::WindowScaling scaling = platform::WindowScaling::sharp;
};

struct FrameComparison {
  int frame_width = 0, frame_height = 0;  // the frame in the window
  long differing = 0;
  std::string first_difference;
  bool same() const { return frame_width > 0 && differing == 0; }
  std::string describe() const;
};

// The colour the frame's pixel (fx, fy) shows of `source` in `layout`: its
// source pixel, or the blend of two or four where source pixels meet.
platform::Rgb scaled_colour(const platform::RgbImage& source, const platform::WindowLayout& layout, int fx, int fy);

// Every window pixel of the frame against what it shows of the source (a
// text screen's 400 rows are stretched to the frame's 4:3), as far as
// `compared` asks.
FrameComparison compare_frame(const platform::RgbImage& window, const platform::RgbImage& expected,
                              const ComparedPixels& compared = {});

struct WindowWait {
  bool shown = false;
  // When not shown: what differed the last time, and where the last capture
  // and the expected picture were saved.
  std::string report;
};

// Captures the window again and again until it shows `expected`, or the
// window has gone, or `seconds` have passed.
WindowWait wait_until_window_shows(XCommands& x, const std::string& window, const platform::RgbImage& expected,
                                   int seconds, const ComparedPixels& compared = {});

}  // namespace klopf_test
