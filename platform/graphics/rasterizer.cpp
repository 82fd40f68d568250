#include "graphics/rasterizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::raster {
namespace {

// Products of two coordinate spans; a compiler extension, hence the marker.
__extension__ using Wide = __int128;

void plot(Framebuffer& framebuffer, long long x, long long y, std::uint8_t colour) {
  if (x >= 0 && y >= 0 && x < framebuffer.width && y < framebuffer.height)
    framebuffer.pixels[y * framebuffer.width + x] = colour;
}

// A pixel of a line, widened across the main axis when thick.
void plot_across(Framebuffer& framebuffer, long long x, long long y, bool x_major, const Pen& pen) {
  if (!pen.thick) {
    plot(framebuffer, x, y, pen.colour);
  } else if (x_major) {
    for (long long d = -1; d <= 1; ++d) plot(framebuffer, x, y + d, pen.colour);
  } else {
    for (long long d = -1; d <= 1; ++d) plot(framebuffer, x + d, y, pen.colour);
  }
}

Wide ceil_div(Wide numerator, Wide denominator) {  // denominator > 0
  if (numerator >= 0) return (numerator + denominator - 1) / denominator;
  return -((-numerator) / denominator);
}

bool pattern_bit(std::uint16_t pattern, long long step) { return (pattern >> (15 - (step & 15))) & 1; }

struct Interval {
  long long low, high;  // inclusive; empty when low > high
};

}  // namespace

// Step i of a line with n major steps and m minor steps (m <= n) sits at
// major offset i and minor offset q(i) = floor((2*i*m + n) / (2*n)): the
// Bresenham line, rounding halves away from the start. Because q is monotone,
// the steps inside the screen form one range that is computed directly.
void line(Framebuffer& framebuffer, long long x1, long long y1, long long x2, long long y2, const Pen& pen) {
  const long long dx = x2 - x1, dy = y2 - y1;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  const long long a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
  const long long da = x_major ? dx : dy, db = x_major ? dy : dx;
  const long long sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
  const long long n = std::llabs(da), m = std::llabs(db);
  const long long a_size = x_major ? framebuffer.width : framebuffer.height;
  const long long b_size = x_major ? framebuffer.height : framebuffer.width;
  const long long spread = pen.thick ? 1 : 0;

  auto put = [&](long long a, long long b) {
    if (x_major)
      plot_across(framebuffer, a, b, true, pen);
    else
      plot_across(framebuffer, b, a, false, pen);
  };
  if (n == 0) {
    if (pattern_bit(pen.pattern, 0)) put(a1, b1);
    return;
  }

  // Steps whose major coordinate is on screen.
  Interval steps{0, n};
  if (sa > 0)
    steps = {std::max(steps.low, -a1), std::min(steps.high, a_size - 1 - a1)};
  else
    steps = {std::max(steps.low, a1 - (a_size - 1)), std::min(steps.high, a1)};
  // Minor offsets whose (widened) pixels can be on screen.
  Interval offsets =
      sb > 0 ? Interval{-spread - b1, b_size - 1 + spread - b1} : Interval{b1 - (b_size - 1 + spread), b1 + spread};
  offsets = {std::max(offsets.low, 0LL), std::min(offsets.high, m)};
  if (offsets.low > offsets.high || steps.low > steps.high) return;
  if (m > 0) {
    // q(i) >= Q  <=>  i >= (2Q - 1) n / 2m;  q(i) <= Q  <=>  i < (2Q + 1) n / 2m.
    Wide first = ceil_div(Wide(2 * offsets.low - 1) * n, Wide(2) * m);
    Wide last = ceil_div(Wide(2 * offsets.high + 1) * n, Wide(2) * m) - 1;
    steps.low = static_cast<long long>(std::max<Wide>(steps.low, first));
    steps.high = static_cast<long long>(std::min<Wide>(steps.high, last));
  }
  if (steps.low > steps.high) return;

  const Wide start = Wide(2) * steps.low * m + n;
  long long q = static_cast<long long>(start / (Wide(2) * n));
  long long remainder = static_cast<long long>(start % (Wide(2) * n));
  for (long long i = steps.low; i <= steps.high; ++i) {
    if (pattern_bit(pen.pattern, i)) put(a1 + sa * i, b1 + sb * q);
    remainder += 2 * m;
    if (remainder >= 2 * n) {
      remainder -= 2 * n;
      ++q;
    }
  }
}

void rectangle(Framebuffer& framebuffer, long long left, long long top, long long right, long long bottom,
               const Pen& pen) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Thick horizontal edges reach one pixel further out to fill the corners.
  const long long reach = pen.thick ? 1 : 0;
  line(framebuffer, left - reach, top, right + reach, top, pen);
  line(framebuffer, left - reach, bottom, right + reach, bottom, pen);
  line(framebuffer, left, top, left, bottom, pen);
  line(framebuffer, right, top, right, bottom, pen);
}

void bar(Framebuffer& framebuffer, long long left, long long top, long long right, long long bottom,
         const FillPattern& pattern, std::uint8_t colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const long long width = framebuffer.width, height = framebuffer.height;
  left = std::max(left, 0LL);
  top = std::max(top, 0LL);
  right = std::min(right, width - 1);
  bottom = std::min(bottom, height - 1);
  if (left > right || top > bottom) return;
  const std::size_t span = static_cast<std::size_t>(right - left + 1);
  std::uint8_t* const pixels = framebuffer.pixels;

  const bool uniform = std::all_of(pattern.begin(), pattern.end(), [&](std::uint8_t row) { return row == pattern[0]; });
  if (uniform && (pattern[0] == 0x00 || pattern[0] == 0xFF)) {
    const std::uint8_t value = pattern[0] ? colour : 0;
    if (span == static_cast<std::size_t>(width)) {  // whole rows lie back to back
      std::memset(pixels + top * width, value, span * static_cast<std::size_t>(bottom - top + 1));
    } else {
      for (long long y = top; y <= bottom; ++y) std::memset(pixels + y * width + left, value, span);
    }
    return;
  }

  // Each pattern row is laid out once as pixels, eight at a time from the
  // grid column at or left of `left`; a bar row is then a plain copy.
  std::uint8_t rows[8][max_width + 8];
  const long long first_column = left & ~7LL;
  for (long long y = top; y <= std::min(bottom, top + 7); ++y) {
    const std::uint8_t bits = pattern[y & 7];
    std::uint8_t unit[8];
    for (int k = 0; k < 8; ++k) unit[k] = (bits >> (7 - k)) & 1 ? colour : 0;
    for (long long x = first_column; x <= right; x += 8) std::memcpy(&rows[y & 7][x], unit, 8);
  }
  for (long long y = top; y <= bottom; ++y) std::memcpy(pixels + y * width + left, &rows[y & 7][left], span);
}

void bar3d(Framebuffer& framebuffer, long long left, long long top, long long right, long long bottom, long long depth,
           bool top_on, const FillPattern& pattern, std::uint8_t fill_colour, const Pen& pen) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  bar(framebuffer, left, top, right, bottom, pattern, fill_colour);
  rectangle(framebuffer, left, top, right, bottom, pen);
  const long long dx = depth, dy = depth * 3 / 4;
  // A thick back edge reaches one pixel further at both ends, so its corners
  // with the receding edges are square.
  const long long reach = pen.thick ? 1 : 0;
  line(framebuffer, right, top, right + dx, top - dy, pen);
  line(framebuffer, right, bottom, right + dx, bottom - dy, pen);
  line(framebuffer, right + dx, top - dy - reach, right + dx, bottom - dy + reach, pen);
  if (top_on) {
    line(framebuffer, left, top, left + dx, top - dy, pen);
    line(framebuffer, left + dx, top - dy, right + dx, top - dy, pen);
  }
}

namespace {

// The midpoint circle's height at column offset x: the largest y with
// x^2 + (y - 1/2)^2 < r^2, i.e. x^2 + y^2 - y < r^2 in whole numbers; -1 if
// none. Followed column by column as x grows.
class CircleHeight {
 public:
  CircleHeight(long long radius, long long x) {
    const Wide k = Wide(radius) * radius - Wide(x) * x;  // y^2 - y < k
    if (k <= 0 || radius <= 0) return;
    y_ = static_cast<long long>(0.5L + __builtin_sqrtl(static_cast<long double>(k) + 0.25L));
    while (y_ > 0 && Wide(y_) * y_ - y_ >= k) --y_;
    while (Wide(y_ + 1) * (y_ + 1) - (y_ + 1) < k) ++y_;
    excess_ = static_cast<long long>(Wide(y_) * y_ - y_ - k);
  }
  long long y() const { return y_; }
  // From column x to x + 1.
  void advance(long long x) {
    if (y_ < 0) return;
    excess_ += 2 * x + 1;
    while (excess_ >= 0) {
      if (y_ == 0) {
        y_ = -1;
        return;
      }
      excess_ -= 2 * (y_ - 1);
      --y_;
    }
  }

 private:
  long long y_ = -1;
  long long excess_ = 0;  // x^2 + y^2 - y - r^2, below 0 while y is on the circle
};

}  // namespace

// A thin circle is the midpoint circle; a thick one is the ring from the
// circle one smaller to the circle one larger, three pixels across all round.
// One octant (y >= x) is walked column by column and mirrored eight ways.
void circle(Framebuffer& framebuffer, long long cx, long long cy, long long radius, const Pen& pen) {
  if (radius < 0) return;
  const long long width = framebuffer.width, height = framebuffer.height;
  const std::uint8_t colour = pen.colour;
  auto put8 = [&](long long x, long long y) {
    plot(framebuffer, cx + x, cy - y, colour);
    plot(framebuffer, cx - x, cy - y, colour);
    plot(framebuffer, cx + x, cy + y, colour);
    plot(framebuffer, cx - x, cy + y, colour);
    plot(framebuffer, cx + y, cy - x, colour);
    plot(framebuffer, cx - y, cy - x, colour);
    plot(framebuffer, cx + y, cy + x, colour);
    plot(framebuffer, cx - y, cy + x, colour);
  };
  const long long outer_radius = pen.thick ? radius + 1 : radius;
  const long long inner_radius = pen.thick ? radius - 1 : radius;
  if (outer_radius == 0) {
    put8(0, 0);
    return;
  }

  // Column offsets x whose images can be on screen: cx +- x within the
  // width or cy +- x within the height. Walking only those keeps huge
  // circles cheap.
  Interval ranges[4] = {{-cx, width - 1 - cx}, {cx - (width - 1), cx}, {-cy, height - 1 - cy}, {cy - (height - 1), cy}};
  for (Interval& range : ranges) range = {std::max(range.low, 0LL), std::min(range.high, outer_radius)};
  std::sort(std::begin(ranges), std::end(ranges), [](const Interval& a, const Interval& b) { return a.low < b.low; });

  long long next = 0;  // columns below this are drawn already
  for (const Interval& range : ranges) {
    long long x = std::max(range.low, next);
    if (x > range.high) continue;
    CircleHeight outer(outer_radius, x), inner(inner_radius, x);
    for (; x <= range.high && x <= outer.y(); ++x) {
      for (long long y = std::max({x, inner.y(), 0LL}); y <= outer.y(); ++y) put8(x, y);
      outer.advance(x);
      inner.advance(x);
    }
    next = std::max(next, x);
    if (x > outer.y()) break;  // the octant is complete
  }
}

void clear(Framebuffer& framebuffer) {
  std::memset(framebuffer.pixels, 0,
              static_cast<std::size_t>(framebuffer.width) * static_cast<std::size_t>(framebuffer.height));
}

}  // namespace platform::raster
