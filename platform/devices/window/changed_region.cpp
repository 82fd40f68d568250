#include "devices/window/changed_region.h"

#include <algorithm>
#include <limits>

namespace platform {
namespace {

// A span joins a box when the pixels this adds that did not change are at
// most this many; the joining of whole boxes afterwards weighs the real
// overhead.
constexpr long long join_slack_pixels = 16;

PixelBox joined(PixelBox a, const PixelBox& b) {
  a.add(b);
  return a;
}

// Unchanged pixels that joining the two would send.
long long waste(const PixelBox& a, const PixelBox& b) { return joined(a, b).area() - a.area() - b.area(); }

}  // namespace

void PixelBox::add(const PixelBox& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

PixelBox ChangedRegion::bounds() const {
  PixelBox all;
  for (const PixelBox& box : *this) all.add(box);
  return all;
}

long long ChangedRegion::cost() const {
  long long pixels = 0;
  for (const PixelBox& box : *this) pixels += box.area() + box_overhead_pixels;
  return pixels;
}

void ChangedRegion::add(const PixelBox& box) {
  if (box.empty()) return;
  if (count < max_boxes) {
    boxes[static_cast<std::size_t>(count++)] = box;
    return;
  }
  // Full: into the box it wastes least with.
  PixelBox* best = nullptr;
  long long best_waste = std::numeric_limits<long long>::max();
  for (int i = 0; i < count; ++i) {
    PixelBox& candidate = boxes[static_cast<std::size_t>(i)];
    const long long w = waste(candidate, box);
    if (w < best_waste) {
      best_waste = w;
      best = &candidate;
    }
  }
  if (best) best->add(box);
}

void RegionBuilder::add_span(const PixelBox& span) {
  if (span.empty()) return;
  // Only boxes that reach the row just above, or this row already, can
  // take the span without leaving a gap of rows.
  PixelBox* best = nullptr;
  long long best_waste = std::numeric_limits<long long>::max();
  for (int i = 0; i < region_.count; ++i) {
    PixelBox& box = region_.boxes[static_cast<std::size_t>(i)];
    if (box.bottom != span.top - 1 && box.bottom != span.bottom) continue;
    const long long w = waste(box, span);
    if (w < best_waste) {
      best_waste = w;
      best = &box;
    }
  }
  if (best && best_waste <= join_slack_pixels) {
    best->add(span);
  } else {
    region_.add(span);
  }
}

ChangedRegion RegionBuilder::finish() {
  ChangedRegion& r = region_;
  // Joins the pair that saves most, while any pair saves.
  for (;;) {
    int best_a = -1, best_b = -1;
    long long best_saving = 0;
    for (int a = 0; a < r.count; ++a) {
      for (int b = a + 1; b < r.count; ++b) {
        const PixelBox& box_a = r.boxes[static_cast<std::size_t>(a)];
        const PixelBox& box_b = r.boxes[static_cast<std::size_t>(b)];
        const long long saving = box_overhead_pixels - waste(box_a, box_b);
        if (saving > best_saving) {
          best_saving = saving;
          best_a = a;
          best_b = b;
        }
      }
    }
    if (best_a < 0) break;
    r.boxes[static_cast<std::size_t>(best_a)].add(r.boxes[static_cast<std::size_t>(best_b)]);
    r.boxes[static_cast<std::size_t>(best_b)] = r.boxes[static_cast<std::size_t>(r.count - 1)];
    --r.count;
  }
  ChangedRegion one;
  one.add(r.bounds());
  ChangedRegion result = one.cost() <= r.cost() ? one : r;
  region_ = ChangedRegion{};
  return result;
}

}  // namespace platform
