#include "devices/window/window_layout.h"

#include <algorithm>
#include <cstddef>

namespace platform {
namespace {

using Wide = long long;

std::size_t at(int index) { return static_cast<std::size_t>(index); }

// Target pixel t shows source pixel t * source / target, as whole multiples
// and a window smaller than the picture have always shown it.
void nearest(AxisScale& axis) {
  for (int t = 0; t < axis.target_size; ++t) {
    axis.source[at(t)] = static_cast<int>(Wide{t} * axis.source_size / axis.target_size);
  }
}

// Enlarging: the source, enlarged by the next whole multiple past the
// target, is shrunk to the target by area, which blends a target pixel only
// where a boundary of two source pixels runs through it. The multiple
// cancels out: target pixel t covers [t, t + 1) * source / target of the
// source, less than one source pixel. Where a source pixel is narrower
// than two target pixels its blends could leave no pixel of its own: the
// pixel at its centre always shows it unblended.
void sharp_enlargement(AxisScale& axis) {
  const Wide source = axis.source_size, target = axis.target_size;
  for (Wide t = 0; t < target; ++t) {
    // In units of 1 / target source pixels.
    const Wide begin = t * source, end = begin + source;
    const Wide s = begin / target, boundary = (s + 1) * target;
    axis.source[at(static_cast<int>(t))] = static_cast<int>(s);
    if (boundary >= end || s + 1 >= source) continue;
    const Wide share = ((end - boundary) * AxisScale::blend_whole + source / 2) / source;
    if (share >= AxisScale::blend_whole) {
      axis.source[at(static_cast<int>(t))] = static_cast<int>(s + 1);
    } else {
      axis.blend[at(static_cast<int>(t))] = static_cast<std::uint16_t>(share);
    }
  }
  for (Wide s = 0; s < source; ++s) {
    const auto centre = static_cast<int>((2 * s + 1) * target / (2 * source));
    axis.source[at(centre)] = static_cast<int>(s);
    axis.blend[at(centre)] = 0;
  }
}

// Shrinking (a window smaller than the picture): each target pixel is the
// source sampled linearly at its centre.
void linear_shrink(AxisScale& axis) {
  const Wide source = axis.source_size, target = axis.target_size;
  for (Wide t = 0; t < target; ++t) {
    // The centre in units of 1 / (2 * target) source pixels, less half a
    // source pixel.
    const Wide place = std::max<Wide>((2 * t + 1) * source - target, 0);
    const Wide s = std::min(place / (2 * target), source - 1);
    const Wide share = (place - s * 2 * target) * AxisScale::blend_whole / (2 * target);
    axis.source[at(static_cast<int>(t))] = static_cast<int>(s);
    if (s + 1 < source && share > 0) {
      axis.blend[at(static_cast<int>(t))] =
          static_cast<std::uint16_t>(std::min<Wide>(share, AxisScale::blend_whole - 1));
    }
  }
}

// The tables for finding what a box of source pixels touches, from the
// source and blend of every target pixel.
void index_by_source(AxisScale& axis) {
  const int source = axis.source_size, target = axis.target_size;
  axis.first.assign(at(source) + 1, target);
  axis.past.assign(at(source), 0);
  axis.centre.assign(at(source), 0);
  for (int t = target - 1; t >= 0; --t) {
    const int s = axis.source[at(t)];
    const int last = axis.blend[at(t)] > 0 ? s + 1 : s;
    for (int u = s; u <= last; ++u) axis.first[at(u)] = t;
    axis.blends |= axis.blend[at(t)] > 0;
  }
  // A source pixel no target pixel shows begins where the next one does.
  for (int s = source - 1; s >= 0; --s) axis.first[at(s)] = std::min(axis.first[at(s)], axis.first[at(s) + 1]);
  int t = 0;
  for (int s = 0; s < source; ++s) {
    while (t < target && axis.source[at(t)] <= s) ++t;
    axis.past[at(s)] = t;
  }
  for (int s = 0; s < source; ++s) {
    axis.centre[at(s)] = std::min(static_cast<int>((2 * Wide{s} + 1) * target / (2 * Wide{source})), target - 1);
  }
  axis.start.assign(at(source) + 1, target);
  axis.run.assign(at(source), 0);
  axis.after.assign(at(source), 0);
  for (int u = target - 1; u >= 0; --u) {
    const int s = axis.source[at(u)];
    axis.start[at(s)] = u;
    if (axis.blend[at(u)] > 0) {
      axis.after[at(s)] = axis.blend[at(u)];
    } else {
      ++axis.run[at(s)];
    }
  }
  for (int s = source - 1; s >= 0; --s) axis.start[at(s)] = std::min(axis.start[at(s)], axis.start[at(s) + 1]);
  if (!axis.blends && target % source == 0) axis.multiple = target / source;
}

AxisScale make_axis(int source, int target, WindowScaling scaling) {
  AxisScale axis;
  axis.source_size = source;
  axis.target_size = target;
  axis.source.assign(at(target), 0);
  axis.blend.assign(at(target), 0);
  if (scaling == WindowScaling::whole || target % source == 0) {
    nearest(axis);
  } else if (target > source) {
    sharp_enlargement(axis);
  } else {
    linear_shrink(axis);
  }
  index_by_source(axis);
  return axis;
}

}  // namespace

WindowLayout make_window_layout(int window_width, int window_height, int source_width, int source_height,
                                WindowScaling scaling) {
  WindowLayout layout;
  layout.window_width = window_width;
  layout.window_height = window_height;
  layout.source_width = std::max(source_width, 1);
  layout.source_height = std::max(source_height, 1);
  layout.scaling = scaling;
  const int area_width = std::max(std::min(window_width, window_height * 4 / 3), 1);
  int frame_width = area_width;
  if (scaling == WindowScaling::whole) {
    // Whole multiples of the mode's width where they fit; a window too
    // small for one is filled as far as 4:3 allows.
    const int multiple = area_width / layout.source_width;
    if (multiple >= 1) frame_width = multiple * layout.source_width;
  }
  const int frame_height = std::max(
      scaling == WindowScaling::whole ? frame_width * 3 / 4 : std::min((frame_width * 3 + 2) / 4, window_height), 1);
  layout.frame_width = frame_width;
  layout.frame_height = frame_height;
  layout.frame_x = (window_width - frame_width) / 2;
  layout.frame_y = (window_height - frame_height) / 2;
  layout.columns = make_axis(layout.source_width, frame_width, scaling);
  layout.rows = make_axis(layout.source_height, frame_height, scaling);
  return layout;
}

}  // namespace platform
