#include "graphics/rasterizer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::raster {
namespace {

// Products of two coordinate spans; a compiler extension, hence the marker.
__extension__ using Wide = __int128;

// The caller marks the rows it plots in.
void plot(Framebuffer& framebuffer, long long x, long long y, std::uint8_t colour) {
  if (x >= 0 && y >= 0 && x < framebuffer.width && y < framebuffer.height)
    framebuffer.pixels[y * framebuffer.width + x] = colour;
}

Wide ceil_div(Wide numerator, Wide denominator) {  // denominator > 0
  if (numerator >= 0) return (numerator + denominator - 1) / denominator;
  return -((-numerator) / denominator);
}

struct Interval {
  long long low, high;  // inclusive; empty when low > high
};

// A thin line's steps i in [first, last] with every pixel known to be on
// screen: a pointer walk, no call and no bounds check per pixel.
struct Walk {
  std::uint8_t* pixel;          // step `first`
  std::ptrdiff_t major, minor;  // the pointer's move for a step along and across
  long long steps;              // last - first + 1
  long long remainder, two_m, two_n;
  // The pattern bit of step `first`, and whether the pattern's steps run
  // backwards along the walk (the line was given from its other end).
  int phase;
  bool backwards;
};

void walk_solid(Walk w, std::uint8_t colour) {
  if (w.two_m == 0 && w.major == 1) {  // horizontal: one run of bytes
    std::memset(w.pixel, colour, static_cast<std::size_t>(w.steps));
    return;
  }
  for (long long i = 0; i < w.steps; ++i) {
    *w.pixel = colour;
    w.pixel += w.major;
    w.remainder += w.two_m;
    if (w.remainder >= w.two_n) {
      w.remainder -= w.two_n;
      w.pixel += w.minor;
    }
  }
}

void walk_patterned(Walk w, std::uint8_t colour, std::uint16_t pattern) {
  const int phase_step = w.backwards ? 15 : 1;  // -1 or +1, modulo 16
  for (long long i = 0; i < w.steps; ++i) {
    if ((pattern >> (15 - w.phase)) & 1) *w.pixel = colour;
    w.phase = (w.phase + phase_step) & 15;
    w.pixel += w.major;
    w.remainder += w.two_m;
    if (w.remainder >= w.two_n) {
      w.remainder -= w.two_n;
      w.pixel += w.minor;
    }
  }
}

}  // namespace

// A line is walked from the end with the smaller main-axis coordinate,
// whichever end is given first, so that it covers the same pixels both ways
// and drawing it again in the background colour erases it. Step i of n main
// steps (m minor steps, m <= n) sits at minor offset q(i) = floor((2*i*m + n)
// / (2*n)) from that end: the Bresenham line, halves rounded towards the
// other end. Because q is monotone, the steps inside the screen form one
// range that is computed directly. A thick line is the thin one and its two
// neighbours across the main axis, each clipped on its own.
void line(Framebuffer& framebuffer, long long x1, long long y1, long long x2, long long y2, const Pen& pen) {
  const bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
  long long a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
  long long a2 = x_major ? x2 : y2, b2 = x_major ? y2 : x2;
  const bool backwards = a2 < a1;
  if (backwards) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  const long long n = a2 - a1, db = b2 - b1;
  const long long sb = db < 0 ? -1 : 1, m = std::llabs(db);
  const long long a_size = x_major ? framebuffer.width : framebuffer.height;
  const long long b_size = x_major ? framebuffer.height : framebuffer.width;
  const std::ptrdiff_t major_stride = x_major ? 1 : framebuffer.width;
  const std::ptrdiff_t minor_stride = x_major ? framebuffer.width : 1;
  const bool solid = pen.pattern == 0xFFFF;

  // Steps whose main coordinate is on screen.
  Interval on_screen{std::max(0LL, -a1), std::min(n, a_size - 1 - a1)};
  if (on_screen.low > on_screen.high) return;
  for (long long across = pen.thick ? -1 : 0; across <= (pen.thick ? 1 : 0); ++across) {
    const long long b = b1 + across;
    // Minor offsets on screen, then the steps that have them.
    Interval offsets = sb > 0 ? Interval{-b, b_size - 1 - b} : Interval{b - (b_size - 1), b};
    offsets = {std::max(offsets.low, 0LL), std::min(offsets.high, m)};
    if (offsets.low > offsets.high) continue;
    Interval steps = on_screen;
    if (m > 0) {
      // q(i) >= Q  <=>  i >= (2Q - 1) n / 2m;  q(i) <= Q  <=>  i < (2Q + 1) n / 2m.
      const Wide first = ceil_div(Wide(2 * offsets.low - 1) * n, Wide(2) * m);
      const Wide last = ceil_div(Wide(2 * offsets.high + 1) * n, Wide(2) * m) - 1;
      steps.low = static_cast<long long>(std::max<Wide>(steps.low, first));
      steps.high = static_cast<long long>(std::min<Wide>(steps.high, last));
    }
    if (steps.low > steps.high) continue;

    const long long two_n = n == 0 ? 1 : 2 * n;  // a single point never steps
    const Wide start = Wide(2) * steps.low * m + n;
    const auto q = static_cast<long long>(start / two_n);
    const long long first_a = a1 + steps.low, first_b = b + sb * q;
    Walk walk{framebuffer.pixels + first_a * major_stride + first_b * minor_stride,
              major_stride,
              static_cast<std::ptrdiff_t>(sb) * minor_stride,
              steps.high - steps.low + 1,
              static_cast<long long>(start % two_n),
              2 * m,
              two_n,
              static_cast<int>((backwards ? n - steps.low : steps.low) & 15),
              backwards};
    const long long last_b = b + sb * static_cast<long long>((Wide(2) * steps.high * m + n) / two_n);
    // The box of the steps drawn: along the main axis from the first to the
    // last, across from the first's offset to the last's.
    const long long last_a = a1 + steps.high, low_b = std::min(first_b, last_b), high_b = std::max(first_b, last_b);
    if (x_major) {
      framebuffer.touch(first_a, low_b, last_a, high_b);
    } else {
      framebuffer.touch(low_b, first_a, high_b, last_a);
    }
    if (solid) {
      walk_solid(walk, pen.colour);
    } else {
      walk_patterned(walk, pen.colour, pen.pattern);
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
  framebuffer.touch(left, top, right, bottom);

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
  framebuffer.touch(cx - outer_radius, cy - outer_radius, cx + outer_radius, cy + outer_radius);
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
  framebuffer.touch_all_rows();
  std::memset(framebuffer.pixels, 0,
              static_cast<std::size_t>(framebuffer.width) * static_cast<std::size_t>(framebuffer.height));
}

}  // namespace platform::raster
