// The drawing primitives on small framebuffers, pixel by pixel.
#include "graphics/rasterizer.h"

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "rendering/screen_render.h"
#include "support/golden.h"

namespace {

using platform::Framebuffer;
namespace raster = platform::raster;

// Only the size is set here. The expected pictures count on pixels that nothing has drawn reading
// as index 0.
std::unique_ptr<Framebuffer> canvas(int width, int height) {
  auto framebuffer = std::make_unique<Framebuffer>();
  framebuffer->width = width;
  framebuffer->height = height;
  return framebuffer;
}

// One text row per pixel row: '.' for index 0, a hex digit for the others.
std::string picture(const Framebuffer& framebuffer, int left = 0, int top = 0, int width = -1, int height = -1) {
  // A negative size stands for the full width or height of the framebuffer. The loops run from
  // left to left + width, so these defaults go with left and top at 0; a caller that starts
  // elsewhere passes its own size.
  if (width < 0) width = framebuffer.width;
  if (height < 0) height = framebuffer.height;
  std::string text;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      const int index = framebuffer.at(x, y);
      // The mask keeps the lookup inside the 16 digits. Index 0 is the only one shown as '.', so a
      // '0' in a picture would mean a non-zero multiple of 16.
      text += index == 0 ? '.' : "0123456789ABCDEF"[index & 15];
    }
    text += '\n';
  }
  return text;
}

// Ends each line with a newline exactly as picture() does, so that the two strings can be compared
// directly and a failure prints both as drawings.
std::string rows(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) (text += line) += '\n';
  return text;
}

// The pen's members are the colour index, the 16-bit line pattern and whether the line is three
// pixels wide. 0xFFFF leaves no gaps; 0xF0F0 below alternates four pixels on with four off.
const raster::Pen thin{15, 0xFFFF, false};
const raster::Pen thick{15, 0xFFFF, true};
const raster::Pen dashed_thick{15, 0xF0F0, true};
// The pointer is dereferenced unchecked, so the number must be from 0 to 11: outside that range
// fill_pattern() returns null.
const platform::FillPattern& pattern(int number) { return *platform::fill_pattern(number); }

struct PictureCase {
  const char* name;
  int width, height;
  // Draws on a blank framebuffer of the size above. Whatever it leaves there is compared as a
  // whole, so stray pixels fail the case as surely as absent ones.
  std::function<void(Framebuffer&)> draw;
  std::string expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class Pictures : public testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, DrawExactly) {
  const PictureCase& c = GetParam();
  auto framebuffer = canvas(c.width, c.height);
  c.draw(*framebuffer);
  EXPECT_EQ(picture(*framebuffer), c.expected);
}

// The lambda at the end makes the case's name part of the test's name. GoogleTest needs these
// names to be unique within the suite and made of letters, digits and underscores. In the first
// case y is 2x/7, so x 1 (0.29) stays in row 0, x 2 (0.57) goes to row 1 and x 6 (1.71) to row 2.
INSTANTIATE_TEST_SUITE_P(
    Raster, Pictures,
    testing::Values(
        PictureCase{"shallow_line_rounds_halves_away_from_the_start", 8, 3,
                    [](Framebuffer& f) { raster::line(f, 0, 0, 7, 2, thin); },
                    rows({"FF......", "..FFFF..", "......FF"})},
        PictureCase{"line_drawn_backwards_rounds_its_halves_as_forwards", 5, 4,
                    [](Framebuffer& f) {
                      // At x 2 the exact y is 0.5, which goes to row 1.
                      raster::line(f, 0, 0, 4, 1, thin);
                      // At x 2 the exact y is 2.5, which goes to row 3, although this line starts
                      // from the right at (4, 3). The half is settled by the line's position and
                      // not by its direction, which is what lets a line be erased from its other
                      // end.
                      raster::line(f, 4, 3, 0, 2, thin);
                    },
                    rows({"FF...", "..FFF", "FF...", "..FFF"})},
        PictureCase{"steep_line_reversed", 3, 6, [](Framebuffer& f) { raster::line(f, 2, 5, 0, 0, thin); },
                    rows({"F..", "F..", ".F.", ".F.", "..F", "..F"})},
        PictureCase{"single_point", 3, 3, [](Framebuffer& f) { raster::line(f, 1, 1, 1, 1, thin); },
                    rows({"...", ".F.", "..."})},
        PictureCase{"thick_shallow_line_is_three_rows", 8, 5,
                    [](Framebuffer& f) { raster::line(f, 0, 1, 7, 3, thick); },
                    rows({"FF......", "FFFFFF..", "FFFFFFFF", "..FFFFFF", "......FF"})},
        PictureCase{"thick_steep_line_is_three_columns", 5, 4,
                    [](Framebuffer& f) { raster::line(f, 2, 0, 2, 3, thick); },
                    rows({".FFF.", ".FFF.", ".FFF.", ".FFF."})},
        PictureCase{"user_pattern_runs_from_the_first_end_point", 20, 2,
                    [](Framebuffer& f) {
                      // 0xC001 has bits 15, 14 and 0 set. Taken from the top bit down, they light
                      // steps 0, 1 and 15, and the pattern begins again at step 16, so x 0, 1, 15,
                      // 16 and 17 are set.
                      raster::line(f, 0, 0, 19, 0, {7, 0xC001, false});
                      // The steps now count from x 19, so steps 0, 1, 15, 16 and 17 fall on x 19,
                      // 18, 4, 3 and 2.
                      raster::line(f, 19, 1, 0, 1, {7, 0xC001, false});
                    },
                    rows({"77.............777..", "..777.............77"})},
        PictureCase{"thick_rectangle_has_filled_corners", 11, 10,
                    [](Framebuffer& f) { raster::rectangle(f, 8, 7, 2, 2, thick); },
                    rows({"...........", ".FFFFFFFFF.", ".FFFFFFFFF.", ".FFFFFFFFF.", ".FFF...FFF.", ".FFF...FFF.",
                          ".FFFFFFFFF.", ".FFFFFFFFF.", ".FFFFFFFFF.", "..........."})},
        PictureCase{"thin_rectangle_corners_in_any_order", 6, 5,
                    [](Framebuffer& f) { raster::rectangle(f, 4, 1, 1, 3, thin); },
                    rows({"......", ".FFFF.", ".F..F.", ".FFFF.", "......"})},
        PictureCase{"circle_radius_0_is_one_pixel", 3, 3, [](Framebuffer& f) { raster::circle(f, 1, 1, 0, thin); },
                    rows({"...", ".F.", "..."})},
        PictureCase{"thick_circle_radius_0_is_a_cross", 3, 3, [](Framebuffer& f) { raster::circle(f, 1, 1, 0, thick); },
                    rows({".F.", "FFF", ".F."})},
        PictureCase{"circle_radius_3", 9, 9,
                    [](Framebuffer& f) {
                      // The line pattern is 0, yet the whole outline is expected: circles take the
                      // colour and the thickness from the pen but not its pattern.
                      raster::circle(f, 4, 4, 3, {2, 0, false});
                    },
                    rows({".........", "...222...", "..2...2..", ".2.....2.", ".2.....2.", ".2.....2.", "..2...2..",
                          "...222...", "........."})},
        PictureCase{"negative_radius_draws_nothing", 3, 3, [](Framebuffer& f) { raster::circle(f, 1, 1, -1, thin); },
                    rows({"...", "...", "..."})},
        PictureCase{"bar_clear_bits_are_index_0_and_corners_in_any_order", 6, 4,
                    [](Framebuffer& f) {
                      // A solid ground of index 9, so that the next bar shows whether its clear
                      // bits write index 0 or leave what was there.
                      raster::bar(f, 0, 0, 5, 3, pattern(1), 9);
                      // In these columns pattern 2 is set in rows 0 and 1 and clear in rows 2 and
                      // 3. The clear rows must come out as '.', not as 9.
                      raster::bar(f, 4, 3, 1, 0, pattern(2), 4);
                    },
                    rows({"944449", "944449", "9....9", "9....9"})},
        PictureCase{"bar3d_face_outline_and_receding_edges", 14, 12,
                    [](Framebuffer& f) {
                      // The corners come bottom right first, and the face is still x 2 to 7 and y
                      // 5 to 11. A depth of 4 moves the receding corners 4 to the right but only 3
                      // up. The outline takes the pen's colour 1 and replaces the fill's 6 along
                      // the border of the face.
                      raster::bar3d(f, 7, 11, 2, 5, 4, true, pattern(1), 6, {1, 0xFFFF, false});
                    },
                    // Right corners recede to x 11 (y 2 and 8), the top-left one to (6, 2).
                    rows({"..............", "..............", "......111111..", "....11...111..", "...1....1..1..",
                          "..111111...1..", "..166661...1..", "..166661...1..", "..166661...1..", "..166661.11...",
                          "..1666611.....", "..111111......"})},
        PictureCase{"bar3d_without_top", 14, 12,
                    [](Framebuffer& f) { raster::bar3d(f, 2, 5, 7, 11, 4, false, pattern(0), 6, {1, 0xFFFF, false}); },
                    rows({"..............", "..............", "...........1..", ".........111..", "........1..1..",
                          "..111111...1..", "..1....1...1..", "..1....1...1..", "..1....1...1..", "..1....1.11...",
                          "..1....11.....", "..111111......"})}),
    [](const testing::TestParamInfo<PictureCase>& tested) { return std::string(tested.param.name); });

// A shape that crosses the screen's edges shows exactly the part that a
// larger screen would show there.
struct ClipCase {
  const char* name;
  // The offset has to be added to each coordinate but not to a radius or a depth. A point left
  // unshifted would give a different shape on the larger screen.
  std::function<void(Framebuffer&, long long dx, long long dy)> draw;
};
void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

class Clipping : public testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, MatchesTheSameShapeOnALargerScreen) {
  // The margin moves a point such as (-30, -3) to (34, 61), well inside the larger screen. It also
  // has to be a multiple of the fill patterns' period: they lie on the screen grid, so any other
  // shift would change the pattern inside the bars.
  constexpr int width = 16, height = 12, margin = 64;
  auto small = canvas(width, height);
  auto large = canvas(width + 2 * margin, height + 2 * margin);
  GetParam().draw(*small, 0, 0);
  GetParam().draw(*large, margin, margin);
  const std::string visible = picture(*large, margin, margin, width, height);
  EXPECT_EQ(picture(*small), visible);
  // Two blank pictures would be equal as well, so a case that misses the screen altogether must
  // not pass.
  EXPECT_NE(visible, picture(*canvas(width, height))) << "the case should show something";
}

INSTANTIATE_TEST_SUITE_P(
    Raster, Clipping,
    testing::Values(
        ClipCase{"line_left", [](Framebuffer& f, long long dx,
                                 long long dy) { raster::line(f, -5 + dx, 2 + dy, 10 + dx, 7 + dy, thin); }},
        ClipCase{"line_right_dashed_thick",
                 [](Framebuffer& f, long long dx, long long dy) {
                   raster::line(f, 10 + dx, 1 + dy, 25 + dx, 9 + dy, dashed_thick);
                 }},
        ClipCase{"line_top_steep_thick", [](Framebuffer& f, long long dx,
                                            long long dy) { raster::line(f, 3 + dx, -6 + dy, 9 + dx, 8 + dy, thick); }},
        ClipCase{"line_bottom_dashed",
                 [](Framebuffer& f, long long dx, long long dy) {
                   raster::line(f, 2 + dx, 5 + dy, 12 + dx, 40 + dy, {15, 0xF0F0, false});
                 }},
        ClipCase{"line_through_all_edges",
                 [](Framebuffer& f, long long dx, long long dy) {
                   // The line starts 25 steps to the right of the last visible column, and those
                   // hidden steps still count for the dashes. Column 15 is step 25, which is place
                   // 9 in the 16-bit pattern and lit in 0xF0F0. Starting the pattern afresh at the
                   // screen's edge would shift the dashes.
                   raster::line(f, 40 + dx, 15 + dy, -30 + dx, -3 + dy, dashed_thick);
                 }},
        ClipCase{"thick_line_just_outside_each_edge",
                 [](Framebuffer& f, long long dx, long long dy) {
                   // The centre row -1 is off the screen, but a thick line also covers the rows on
                   // either side, so row 0 must show. The other three lines do the same for row
                   // 11, column 0 and column 15. Rejecting a line by its centre alone would lose
                   // them.
                   raster::line(f, -1 + dx, -1 + dy, 16 + dx, -1 + dy, thick);
                   raster::line(f, -1 + dx, 12 + dy, 16 + dx, 12 + dy, thick);
                   raster::line(f, -1 + dx, 0 + dy, -1 + dx, 11 + dy, thick);
                   raster::line(f, 16 + dx, 0 + dy, 16 + dx, 11 + dy, thick);
                 }},
        ClipCase{"rectangle_past_the_edges",
                 [](Framebuffer& f, long long dx, long long dy) {
                   raster::rectangle(f, -1 + dx, -1 + dy, 16 + dx, 12 + dy, thick);
                   raster::rectangle(f, 3 + dx, -4 + dy, 30 + dx, 5 + dy, thin);
                 }},
        ClipCase{"circle_past_all_edges",
                 [](Framebuffer& f, long long dx, long long dy) {
                   // The circle spans x -1 to 17 and y -3 to 15, so it leaves the 16 by 12 screen
                   // on all four sides and only separate arcs remain.
                   raster::circle(f, 8 + dx, 6 + dy, 9, thin);
                   raster::circle(f, 3 + dx, 3 + dy, 5, thick);
                 }},
        ClipCase{"bar_past_the_edges",
                 [](Framebuffer& f, long long dx, long long dy) {
                   raster::bar(f, -4 + dx, -4 + dy, 5 + dx, 20 + dy, pattern(8), 3);
                   // The y coordinates run from 7 up to -9, so the corners have to be put in order
                   // before the bar is cut to the screen.
                   raster::bar(f, 9 + dx, 7 + dy, 99 + dx, -9 + dy, pattern(1), 5);
                 }},
        ClipCase{"bar3d_past_the_edges",
                 [](Framebuffer& f, long long dx, long long dy) {
                   raster::bar3d(f, -2 + dx, 4 + dy, 10 + dx, 20 + dy, 8, true, pattern(4), 7, thick);
                 }}),
    [](const testing::TestParamInfo<ClipCase>& tested) { return std::string(tested.param.name); });

// Coordinates far beyond the screen neither overflow nor take long: only the
// visible stretch is walked.
struct HugeCase {
  const char* name;
  std::function<void(Framebuffer&)> draw;
  // Asked once for each pixel of the 16 by 12 screen. It states the result by plain arithmetic,
  // without calling the rasterizer, so the two cannot share a mistake.
  std::function<bool(int x, int y)> lit;  // which pixels end up set
};
void PrintTo(const HugeCase& c, std::ostream* out) { *out << c.name; }

class HugeCoordinates : public testing::TestWithParam<HugeCase> {};

TEST_P(HugeCoordinates, DrawOnlyWhatIsVisible) {
  auto framebuffer = canvas(16, 12);
  GetParam().draw(*framebuffer);
  auto expected = canvas(16, 12);
  // The cases all draw in index 15, so the predicate alone is enough to build the expected
  // picture.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      if (GetParam().lit(x, y)) expected->set(x, y, 15);
  EXPECT_EQ(picture(*framebuffer), picture(*expected));
}

auto none = [](int, int) { return false; };
auto all = [](int, int) { return true; };

// From INT_MIN to INT_MAX is 4294967295 steps, more than an int can hold, so even the differences
// between coordinates need a wider type. The huge circle's top is at 1000000000 - 999999998 = 2,
// and it drops by less than a millionth of a pixel within the 10 columns to either side of x 5, so
// row 2 is lit throughout. The rectangle has its edges only at the ends of the int range and no
// fill, hence nothing visible. Of the last bar just the corner (15, 11) is on the screen.
INSTANTIATE_TEST_SUITE_P(
    Raster, HugeCoordinates,
    testing::Values(
        HugeCase{"horizontal_line_across_the_int_range",
                 [](Framebuffer& f) { raster::line(f, -2000000000, 3, 2000000000, 3, thin); },
                 [](int, int y) { return y == 3; }},
        HugeCase{"diagonal_from_int_min_to_int_max",
                 [](Framebuffer& f) { raster::line(f, INT_MIN, INT_MIN, INT_MAX, INT_MAX, thin); },
                 [](int x, int y) { return x == y; }},
        HugeCase{"steep_thick_line_from_far_above",
                 [](Framebuffer& f) { raster::line(f, 5, -2000000000, 5, 2000000000, thick); },
                 [](int x, int) { return x >= 4 && x <= 6; }},
        HugeCase{"line_wholly_outside", [](Framebuffer& f) { raster::line(f, -2000000000, -5, 2000000000, -3, thick); },
                 none},
        HugeCase{"edge_of_a_huge_circle_is_flat_here",
                 [](Framebuffer& f) { raster::circle(f, 5, 1000000000, 999999998, thin); },
                 [](int, int y) { return y == 2; }},
        HugeCase{"circle_of_the_largest_radius_around_the_origin",
                 [](Framebuffer& f) { raster::circle(f, 0, 0, INT_MAX, thick); }, none},
        HugeCase{"small_circle_far_away", [](Framebuffer& f) { raster::circle(f, INT_MAX, INT_MIN, 1000, thick); },
                 none},
        HugeCase{"bar_over_the_whole_int_range",
                 [](Framebuffer& f) { raster::bar(f, INT_MIN, INT_MIN, INT_MAX, INT_MAX, pattern(1), 15); }, all},
        HugeCase{"bar_wholly_left",
                 [](Framebuffer& f) { raster::bar(f, INT_MIN, INT_MIN, -1, INT_MAX, pattern(1), 15); }, none},
        HugeCase{"rectangle_around_the_int_range",
                 [](Framebuffer& f) { raster::rectangle(f, INT_MIN, INT_MIN, INT_MAX, INT_MAX, thick); }, none},
        HugeCase{"bar3d_with_the_largest_depth",
                 [](Framebuffer& f) { raster::bar3d(f, 15, 11, 20, 20, INT_MAX, true, pattern(1), 15, thin); },
                 [](int x, int y) { return x == 15 && y == 11; }}),
    [](const testing::TestParamInfo<HugeCase>& tested) { return std::string(tested.param.name); });

// Every line between 18 end points, some off the screen, both ways round:
// the same pixels, so that a line drawn again in the background colour from
// its other end is gone.
TEST(Raster, LinesCoverTheSamePixelsFromEitherEnd) {
  struct Point {
    long long x, y;
  };
  // The pairs are taken in both orders and include each point with itself, which gives 18 * 18 * 2
  // = 648 lines for the two pens.
  const Point points[] = {{0, 0},  {23, 19}, {4, 1},  {1, 4},  {11, 9}, {20, 2},  {2, 17}, {7, 8},   {16, 12},
                          {13, 3}, {5, 14},  {22, 9}, {9, 19}, {-6, 5}, {30, 11}, {8, -9}, {17, 27}, {-3, -2}};
  int differing = 0, lines = 0;
  // Both pens have the solid pattern. A dashed line could not pass, because its pattern runs from
  // the first end point and so differs between the two directions.
  for (const raster::Pen& pen : {thin, thick}) {
    for (const Point& a : points) {
      for (const Point& b : points) {
        auto forwards = canvas(24, 20), backwards = canvas(24, 20);
        raster::line(*forwards, a.x, a.y, b.x, b.y, pen);
        raster::line(*backwards, b.x, b.y, a.x, a.y, pen);
        ++lines;
        if (picture(*forwards) != picture(*backwards)) {
          ++differing;
          // This failure is not fatal, so the remaining pairs are still drawn and the final count
          // covers them all. The erasing check is skipped for this pair, as it would only report
          // the same difference again.
          ADD_FAILURE() << "(" << a.x << "," << a.y << ") to (" << b.x << "," << b.y << ") thick " << pen.thick << ":\n"
                        << picture(*forwards) << "the other way round:\n"
                        << picture(*backwards);
          continue;
        }
        // Draws over the forward line in index 0 from the other end. One pixel not covered would
        // stay at 15 and show up against the blank canvas.
        raster::line(*forwards, b.x, b.y, a.x, a.y, {0, 0xFFFF, pen.thick});
        EXPECT_EQ(picture(*forwards), picture(*canvas(24, 20)))
            << "erasing (" << a.x << "," << a.y << ") to (" << b.x << "," << b.y << ") thick " << pen.thick;
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << lines << " lines";
}

TEST(Raster, CircleIsEightWaySymmetric) {
  // With an odd size the centre is a whole pixel, and 2 * 50 - x maps 0 to 100 onto 100 to 0
  // without leaving the canvas. The largest radius, 48, leaves room for the extra pixel of a thick
  // outline.
  constexpr int size = 101, centre = 50;
  for (int radius = 1; radius <= 48; ++radius) {
    for (bool thickness : {false, true}) {
      auto f = canvas(size, size);
      raster::circle(*f, centre, centre, radius, {15, 0xFFFF, thickness});
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const int mirrored_x = 2 * centre - x, mirrored_y = 2 * centre - y;
          ASSERT_EQ(f->at(x, y), f->at(mirrored_x, y)) << "r " << radius << " at " << x << "," << y;
          ASSERT_EQ(f->at(x, y), f->at(x, mirrored_y)) << "r " << radius << " at " << x << "," << y;
          // Swapping x and y mirrors the picture in the diagonal, which works because the centre
          // has the same x and y. Together with the two reflections above this gives all eight
          // symmetries.
          ASSERT_EQ(f->at(x, y), f->at(y, x)) << "r " << radius << " at " << x << "," << y;
        }
      }
    }
  }
}

// Measured from each pixel's centre to the true circle: a thin circle stays
// within half a pixel of it, a thick one is a ring three pixels across with
// no holes.
TEST(Raster, CirclesHugTheTrueCircle) {
  struct Ring {
    bool thick;
    // Pixels no further from the circle than the first distance must be set, and those beyond the
    // second must be clear. In between, either is accepted, since rounding to whole pixels decides
    // there.
    double always_within, never_beyond;
  };
  constexpr int size = 141, centre = 70;
  // For a thin circle 0.0 demands only the pixels exactly on it: at radius 5 the offset (3, 4)
  // must be set, while (4, 4), about 0.66 away, must be clear.
  for (const Ring& ring : {Ring{false, 0.0, 0.5}, Ring{true, 1.25, 1.5}}) {
    for (int radius = 1; radius <= 68; ++radius) {
      auto f = canvas(size, size);
      raster::circle(*f, centre, centre, radius, {15, 0xFFFF, ring.thick});
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          // The absolute value treats pixels inside and outside the circle alike.
          const double off = std::fabs(std::hypot(x - centre, y - centre) - radius);
          if (off <= ring.always_within) {
            ASSERT_TRUE(f->at(x, y)) << "r " << radius << " thick " << ring.thick << " at " << x << "," << y;
          }
          if (off > ring.never_beyond) {
            ASSERT_FALSE(f->at(x, y)) << "r " << radius << " thick " << ring.thick << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(Raster, BarPatternsLieOnTheScreenGrid) {
  for (int number = 0; number < platform::fill_pattern_count; ++number) {
    auto whole = canvas(24, 16), part = canvas(24, 16);
    raster::bar(*whole, 0, 0, 23, 15, pattern(number), 12);
    raster::bar(*part, 0, 0, 23, 15, pattern(1), 9);
    // The bar starts at (3, 2) rather than at the origin, where a pattern counted from the bar's
    // own corner would look the same as one counted from the screen's.
    raster::bar(*part, 3, 2, 18, 13, pattern(number), 12);
    auto expected = canvas(24, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) expected->set(x, y, x >= 3 && x <= 18 && y >= 2 && y <= 13 ? whole->at(x, y) : 9);
    EXPECT_EQ(picture(*part), picture(*expected)) << "pattern " << number;
  }
}

TEST(Raster, FillPatternNumbersOutsideTheRangeAreRefused) {
  // -1 and 12 are the numbers right next to the valid range on either side.
  EXPECT_EQ(platform::fill_pattern(-1), nullptr);
  EXPECT_EQ(platform::fill_pattern(12), nullptr);
}

// The twelve patterns side by side, magnified by the eye of the beholder:
// each must look like its name.
TEST(RasterGolden, FillPatterns) {
  auto f = canvas(4 * 36 + 4, 3 * 36 + 4);
  for (int number = 0; number < 12; ++number) {
    // Tiles are 36 pixels apart, four to a row: pattern 5 is in column 1 of row 1, so its bar
    // starts at (40, 40).
    const int left = 4 + (number % 4) * 36, top = 4 + (number / 4) * 36;
    raster::bar(*f, left, top, left + 31, top + 31, pattern(number), 14);
    // Corners are inclusive, so the bar is 32 pixels wide and this frame lies one pixel outside
    // it, hiding none of the pattern.
    raster::rectangle(*f, left - 1, top - 1, left + 32, top + 32, {8, 0xFFFF, false});
  }
  f->background = 1;
  platform::RgbImage image;
  platform::render_framebuffer(*f, image);
  klopf_test::expect_matches_golden(image, "raster_fill_patterns");
}

TEST(RasterGolden, Shapes) {
  auto f = canvas(200, 150);
  raster::circle(*f, 50, 50, 40, {15, 0xFFFF, true});
  raster::circle(*f, 50, 50, 30, {10, 0xFFFF, false});
  // Reaches x 215 and y 165 on a 200 by 150 canvas, so the right and bottom edges cut it.
  raster::circle(*f, 190, 140, 25, {12, 0xFFFF, true});
  raster::bar3d(*f, 110, 40, 170, 100, 20, true, pattern(5), 14, {1, 0xFFFF, true});
  raster::rectangle(*f, 10, 105, 90, 140, {11, 0xFFFF, true});
  // From the top bit down: solid; two on, two off; seven on, three off, three on, three off;
  // eleven on, five off.
  const std::uint16_t styles[] = {0xFFFF, 0xCCCC, 0xFE38, 0xFFE0};
  for (int i = 0; i < 4; ++i) {
    raster::line(*f, 100, 110 + 9 * i, 160, 106 + 9 * i, {static_cast<std::uint8_t>(9 + i), styles[i], false});
    // The upright lines stand 8 columns apart, which keeps their three-pixel widths from touching.
    // They are drawn last and so lie over the cut circle where they cross it.
    raster::line(*f, 165 + 8 * i, 110, 170 + 8 * i, 146, {static_cast<std::uint8_t>(9 + i), styles[i], true});
  }
  f->background = 3;
  platform::RgbImage image;
  platform::render_framebuffer(*f, image);
  klopf_test::expect_matches_golden(image, "raster_shapes");
}

}  // namespace
