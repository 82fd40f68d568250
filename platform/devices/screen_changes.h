#pragma once
// The one way the devices find what changed on the graphics screen since
// they last showed it: every write to the framebuffer stamps its rows
// (Framebuffer::row_written) and marks the blocks of columns it wrote in them
// (Framebuffer::written_blocks), so a row with no stamp after the device's
// last look cannot differ and is not compared at all, and of a row written
// only its written blocks are. A device keeps one of these beside its copy of
// what it shows.
#include <cstdint>
#include <cstring>

#include "machine/framebuffer.h"
#include "machine/text_screen.h"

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

// The text screen's cells that hold another character or attribute than at
// the last look, and whether the cursor has another place.
struct TextChanges {
  bool cell[text_rows][text_columns] = {};
  bool row[text_rows] = {};  // any cell of the row
  bool any = false;          // any cell at all
  bool cursor_moved = false;
};

// The text screen's counterpart: every write stamps its rows
// (TextScreen::row_written), and the look keeps the screen as it was taken,
// so only the rows stamped since are compared, cell by cell. What a cell
// shows (its pixels, its characters in a terminal) is the port's to draw
// from shown().
class TextLook {
 public:
  // The cells of `now` that differ from the last look; every cell, and the
  // cursor, before the first look and after forget().
  void find(const TextScreen& now, TextChanges& changes) const {
    changes = TextChanges{};
    changes.cursor_moved = !seen_any_ || now.column != shown_.column || now.row != shown_.row;
    for (int row = 0; row < text_rows; ++row) {
      if (!may_differ(now, row)) continue;
      for (int column = 0; column < text_columns; ++column) {
        const TextCell &a = now.cells[row][column], &b = shown_.cells[row][column];
        const bool changed = !seen_any_ || a.character != b.character || a.attribute != b.attribute;
        changes.cell[row][column] = changed;
        changes.row[row] |= changed;
      }
      changes.any |= changes.row[row];
    }
  }
  // Whether any cell or the cursor's place differs from the last look.
  bool differs(const TextScreen& now) const {
    TextChanges changes;
    find(now, changes);
    return changes.any || changes.cursor_moved;
  }
  // What the text screen holds now has been taken: only rows stamped since
  // the last look are copied, the others are as they were.
  void looked(const TextScreen& now) {
    for (int row = 0; row < text_rows; ++row) {
      if (may_differ(now, row)) std::memcpy(shown_.cells[row], now.cells[row], sizeof now.cells[row]);
    }
    shown_.column = now.column;
    shown_.row = now.row;
    shown_.attribute = now.attribute;
    writes_seen_ = now.writes;
    seen_any_ = true;
  }
  // The next look finds every cell changed.
  void forget() { seen_any_ = false; }
  // Whether anything was taken since the start or forget().
  bool seen_any() const { return seen_any_; }
  // The screen as last taken.
  const TextScreen& shown() const { return shown_; }

 private:
  bool may_differ(const TextScreen& now, int row) const {
    return !seen_any_ || now.row_written_since(row, writes_seen_);
  }
  TextScreen shown_;
  std::uint64_t writes_seen_ = 0;
  bool seen_any_ = false;
};

}  // namespace platform
