#pragma once
// The one way the devices find what changed on the graphics screen since
// they last showed it: every write to the framebuffer stamps its rows
// (Framebuffer::row_written) and marks the blocks of columns it wrote in them
// (Framebuffer::written_blocks), so a row with no stamp after the device's
// last look cannot differ and is not compared at all, and of a row written
// only its written blocks are. A device keeps one of these beside its copy of
// what it shows.
#include <cstdint>

#include "machine/framebuffer.h"

namespace platform {

class FramebufferLook {
 public:
  // Row `y` may show something else than at the last look.
  bool may_differ(const Framebuffer& now, int y) const { return !seen_any_ || now.row_written_since(y, writes_seen_); }
  // The column blocks of row `y` (Framebuffer::written_blocks) that may
  // show something else; outside them the row is as at the last look.
  Framebuffer::ColumnBlocks blocks_to_compare(const Framebuffer& now, int y) const {
    if (!seen_any_) return Framebuffer::blocks_of(0, now.width - 1);
    return now.written_since(y, writes_seen_);
  }
  // What the framebuffer holds now has been taken: the written blocks are
  // gathered afresh from here.
  void looked(const Framebuffer& now) {
    writes_seen_ = now.writes;
    seen_any_ = true;
    now.restart_blocks();
  }
  // The next look compares every row.
  void forget() { seen_any_ = false; }

 private:
  std::uint64_t writes_seen_ = 0;
  bool seen_any_ = false;
};

}  // namespace platform
