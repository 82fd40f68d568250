#pragma once
// Where the PC screen goes in a window, and how each window pixel of the
// frame is made from the screen's pixels. The frame is 4:3 and centred in a
// black letterbox. Scaled sharply, it fills the window's 4:3 area: by a
// whole multiple where one fills it, otherwise as the next whole multiple
// up scaled smoothly down to the frame, so that edges stay crisp: each
// window pixel shows one source pixel, or, where two source pixels meet,
// a blend of the two. Scaled by whole multiples only, it is the largest
// multiple of the mode's width that fits, nearest neighbour.
#include <cstdint>
#include <vector>

#include "devices/window/window_scaling_setting.h"

namespace platform {

// One direction of the scaling: `source` pixels shown on `target` window
// pixels.
struct AxisScale {
  int source_size = 0, target_size = 0;
  // For each target pixel: the source pixel it shows, and how much of the
  // next source pixel is blended in, out of blend_whole (0: none).
  std::vector<int> source;
  std::vector<std::uint16_t> blend;
  // For each source pixel: the first target pixel that shows it (or the
  // next one, when none does); the entry after the last is target_size.
  std::vector<int> first;
  // For each source pixel: the target pixel after the last that shows it.
  std::vector<int> past;
  // For each source pixel: the target pixel at its centre, which shows it
  // unblended wherever the frame is at least as large as the source.
  std::vector<int> centre;
  // The same by source pixel, in target order: the first target pixel whose
  // source pixel is s (or the next one's; the entry after the last is
  // target_size); that many target pixels showing s unblended; then, where
  // `after` is not 0, one blended with s + 1 by that much.
  std::vector<int> start;
  std::vector<std::uint16_t> run, after;
  bool blends = false;  // some target pixel is a blend
  // The whole multiple of an unblended enlargement by one; 0 otherwise.
  int multiple = 0;

  static constexpr int blend_whole = 256;
};

struct WindowLayout {
  int window_width = 0, window_height = 0;
  int source_width = 0, source_height = 0;
  WindowScaling scaling = WindowScaling::sharp;
  // The frame in the window: x, y, width, height.
  int frame_x = 0, frame_y = 0, frame_width = 0, frame_height = 0;
  AxisScale columns, rows;

  int first_column(int source_x) const { return columns.first[static_cast<std::size_t>(source_x)]; }
  int first_row(int source_y) const { return rows.first[static_cast<std::size_t>(source_y)]; }
  // The frame column and row at the centre of a source pixel.
  int centre_column(int source_x) const { return columns.centre[static_cast<std::size_t>(source_x)]; }
  int centre_row(int source_y) const { return rows.centre[static_cast<std::size_t>(source_y)]; }
};

WindowLayout make_window_layout(int window_width, int window_height, int source_width, int source_height,
                                WindowScaling scaling = WindowScaling::sharp);

}  // namespace platform
