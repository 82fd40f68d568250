#pragma once
// The part of the picture a change touches, as a few boxes: an outline
// drawn on the screen changes its four edges, not its interior, and
// sending the interior to the window system costs more than the extra
// rectangles do. The boxes are built from the changed spans of the
// picture's rows, top to bottom, and kept as one box where that is cheaper.
#include <array>

namespace platform {

// A box of source pixels, both corners included.
struct PixelBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  long long area() const {
    return empty() ? 0 : static_cast<long long>(right - left + 1) * static_cast<long long>(bottom - top + 1);
  }
  void add(const PixelBox& other);
};

// What a rectangle sent to the window system costs beside its pixels, in
// source pixels: the request, its damage report, the copy's set-up.
constexpr long long box_overhead_pixels = 256;

struct ChangedRegion {
  static constexpr int max_boxes = 32;
  std::array<PixelBox, max_boxes> boxes{};
  int count = 0;

  bool empty() const { return count == 0; }
  PixelBox bounds() const;
  const PixelBox* begin() const { return boxes.data(); }
  const PixelBox* end() const { return boxes.data() + count; }
  // Pixels sent, with each box's overhead.
  long long cost() const;
  void add(const PixelBox& box);  // a box of its own (joined when full)
};

// Collects changed spans in rows from top to bottom: a span joins a box of
// the rows just above (or of its own row) when that wastes little, else it
// starts a box of its own.
class RegionBuilder {
 public:
  // `span` covers whole rows [top, bottom]; spans come in order of `top`.
  void add_span(const PixelBox& span);
  // The boxes, joined where joining sends fewer pixels, or their bounding
  // box where that is cheaper still.
  ChangedRegion finish();

 private:
  ChangedRegion region_;
};

}  // namespace platform
