// Where the window puts the PC screen and how it scales it: the 4:3 area
// filled, whole multiples where they fill it, and otherwise sharp: every
// source pixel shown unblended at its centre, blends only where two source
// pixels meet. KLOPF_SCALE=whole keeps the whole multiples of before.
#include "devices/window/window_layout.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::AxisScale;
using platform::WindowLayout;
using platform::WindowScaling;

struct Placement {
  const char* what;
  int window_width, window_height, source_width, source_height;
  WindowScaling scaling;
  int x, y, width, height;
  bool smoothed;
};

const Placement placements[] = {
    {"laptop full screen, graphics", 1366, 768, 640, 480, WindowScaling::sharp, 171, 0, 1024, 768, true},
    {"laptop full screen, text", 1366, 768, 640, 400, WindowScaling::sharp, 171, 0, 1024, 768, true},
    {"laptop full screen, whole multiples", 1366, 768, 640, 480, WindowScaling::whole, 363, 144, 640, 480, false},
    {"full HD, graphics", 1920, 1080, 640, 480, WindowScaling::sharp, 240, 0, 1440, 1080, true},
    {"full HD, Hercules", 1920, 1080, 720, 348, WindowScaling::sharp, 240, 0, 1440, 1080, true},
    {"twice the screen", 1280, 960, 640, 480, WindowScaling::sharp, 0, 0, 1280, 960, false},
    {"twice, whole multiples", 1280, 960, 640, 480, WindowScaling::whole, 0, 0, 1280, 960, false},
    {"a wide window", 1500, 960, 640, 480, WindowScaling::sharp, 110, 0, 1280, 960, false},
    {"1000x700", 1000, 700, 640, 480, WindowScaling::sharp, 33, 0, 933, 700, true},
    {"1000x700, whole multiples", 1000, 700, 640, 480, WindowScaling::whole, 180, 110, 640, 480, false},
    {"smaller than the screen", 400, 300, 640, 480, WindowScaling::sharp, 0, 0, 400, 300, true},
    {"smaller, whole multiples", 400, 300, 640, 480, WindowScaling::whole, 0, 0, 400, 300, false},
};

TEST(WindowLayout, FillsTheFourToThreeAreaOrKeepsWholeMultiples) {
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.what);
    const WindowLayout layout =
        platform::make_window_layout(p.window_width, p.window_height, p.source_width, p.source_height, p.scaling);
    EXPECT_EQ(layout.frame_x, p.x);
    EXPECT_EQ(layout.frame_y, p.y);
    EXPECT_EQ(layout.frame_width, p.width);
    EXPECT_EQ(layout.frame_height, p.height);
    EXPECT_EQ(layout.columns.blends || layout.rows.blends, p.smoothed);
  }
}

// What sharp means, one direction at a time: the enlargement by the next
// whole multiple and one smooth step down keep every source pixel's colour
// at its centre, blend only a pixel that a boundary runs through, and so
// at most one per boundary.
::testing::AssertionResult sharp(const AxisScale& axis) {
  const long long source = axis.source_size, target = axis.target_size;
  for (int s = 0; s < axis.source_size; ++s) {
    const int centre = axis.centre[static_cast<std::size_t>(s)];
    // The centre lies in this target pixel.
    if (2 * centre * source > (2 * s + 1) * target || 2 * (centre + 1) * source <= (2 * s + 1) * target) {
      return ::testing::AssertionFailure() << "source " << s << ": " << centre << " is not at its centre";
    }
    if (axis.source[static_cast<std::size_t>(centre)] != s || axis.blend[static_cast<std::size_t>(centre)] != 0) {
      return ::testing::AssertionFailure() << "source " << s << " is not shown unblended at its centre";
    }
  }
  int previous = 0;
  for (int t = 0; t < axis.target_size; ++t) {
    const int s = axis.source[static_cast<std::size_t>(t)];
    if (s < previous) return ::testing::AssertionFailure() << "target " << t << " goes back";
    previous = s;
    // Target pixel t covers [t, t + 1) * source / target of the source.
    const long long begin = t * source, end = (t + 1) * source;
    if (end <= s * target || begin >= (s + 1) * target) {
      return ::testing::AssertionFailure() << "target " << t << " shows source " << s << ", which it does not cover";
    }
    if (axis.blend[static_cast<std::size_t>(t)] == 0) continue;
    const long long boundary = (s + 1) * target;
    if (!(begin < boundary && boundary < end)) {
      return ::testing::AssertionFailure() << "target " << t << " is blended away from a boundary";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(WindowLayout, SharpScalingKeepsEachSourcePixelAndBlendsOnlyWhereTwoMeet) {
  const int sources[] = {200, 320, 348, 350, 400, 480, 640, 720};
  const int targets[] = {700, 768, 900, 933, 1024, 1080, 1200, 1440, 2160};
  int blended_axes = 0;
  for (const int source : sources) {
    for (const int target : targets) {
      if (target < source) continue;
      SCOPED_TRACE(std::to_string(source) + " on " + std::to_string(target));
      const WindowLayout layout = platform::make_window_layout(target, target, source, source);
      EXPECT_TRUE(sharp(layout.columns));
      blended_axes += layout.columns.blends ? 1 : 0;
      // A whole multiple is never smoothed.
      EXPECT_EQ(layout.columns.blends, layout.columns.target_size % source != 0);
    }
  }
  EXPECT_GT(blended_axes, 0);
}

TEST(WindowLayout, EveryTargetPixelIsFoundFromTheSourcePixelsItShows) {
  // A box of source pixels redraws [first, past) of the target: every
  // target pixel that shows one of them, and none that shows none.
  for (const WindowScaling scaling : {WindowScaling::sharp, WindowScaling::whole}) {
    for (const int target : {300, 479, 481, 768, 1024, 1080}) {
      const AxisScale axis = platform::make_window_layout(target, target, 480, 480, scaling).columns;
      for (int s = 0; s < axis.source_size; ++s) {
        const int first = axis.first[static_cast<std::size_t>(s)], past = axis.past[static_cast<std::size_t>(s)];
        for (int t = 0; t < axis.target_size; ++t) {
          const int shown = axis.source[static_cast<std::size_t>(t)];
          const bool shows = shown == s || (shown + 1 == s && axis.blend[static_cast<std::size_t>(t)] > 0);
          const bool inside = t >= first && t < past;
          if (shows && !inside) FAIL() << target << ": target " << t << " shows " << s << " outside its range";
          if (inside && !shows && shown > s) FAIL() << target << ": target " << t << " is past source " << s;
        }
      }
      // By source pixel: its run of unblended target pixels, then at most
      // one blended with the next, and nothing else.
      for (int s = 0; s < axis.source_size; ++s) {
        int t = axis.start[static_cast<std::size_t>(s)];
        for (int i = 0; i < axis.run[static_cast<std::size_t>(s)]; ++i, ++t) {
          ASSERT_EQ(axis.source[static_cast<std::size_t>(t)], s) << target << ": run of " << s;
          ASSERT_EQ(axis.blend[static_cast<std::size_t>(t)], 0) << target << ": run of " << s;
        }
        if (axis.after[static_cast<std::size_t>(s)] > 0) {
          ASSERT_EQ(axis.source[static_cast<std::size_t>(t)], s) << target << ": blend after " << s;
          ASSERT_EQ(axis.blend[static_cast<std::size_t>(t)], axis.after[static_cast<std::size_t>(s)]);
          ++t;
        }
        ASSERT_EQ(t, axis.start[static_cast<std::size_t>(s) + 1]) << target << ": after source " << s;
      }
    }
  }
}

}  // namespace
