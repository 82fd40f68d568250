#include "text_mirror/text_mirror.h"

#include <algorithm>

#include "graphics/stroke_font.h"
#include "machine/cp437.h"
#include "machine/machine.h"

namespace platform {
namespace {

constexpr int cell_width = 8;
constexpr int cell_height = 16;

bool overlaps(const MirrorText& text, int left, int top, int right, int bottom) {
  return text.left <= right && left <= text.right && text.top <= bottom && top <= text.bottom;
}

bool blank(std::uint8_t code) { return code == ' ' || code == 0; }

bool all_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return blank(static_cast<std::uint8_t>(c)); });
}

// The next text of `list` to fill, in the room of one filled before: while
// the screen keeps its number of texts, finding them allocates nothing.
MirrorText& next_of(std::vector<MirrorText>& list, std::size_t& used) {
  if (used == list.size()) list.emplace_back();
  return list[used++];
}

// One row's cells from `first` to `last` (0-based, inclusive) as a text.
void cell_run(const std::uint8_t* codes, int first, int last, int row, bool text_mode, MirrorText& text) {
  text.text_mode = text_mode;
  text.font = -1;
  text.size = 1;
  text.direction = 0;
  text.serial = 0;
  text.x = text_mode ? first + 1 : first * cell_width;
  text.y = text_mode ? row + 1 : row * cell_height;
  text.left = first * cell_width;
  text.top = row * cell_height;
  text.right = (last + 1) * cell_width - 1;
  text.bottom = (row + 1) * cell_height - 1;
  text.text.clear();
  for (int column = first; column <= last; ++column) {
    text.text.push_back(static_cast<char>(codes[column] == 0 ? ' ' : codes[column]));
  }
}

// The runs of non-blank cells between blank ends of one row's stretch.
void add_trimmed_run(const std::uint8_t* codes, int first, int last, int row, bool text_mode,
                     std::vector<MirrorText>& out, std::size_t& used) {
  while (first <= last && blank(codes[first])) ++first;
  while (last >= first && blank(codes[last])) --last;
  if (first <= last) cell_run(codes, first, last, row, text_mode, next_of(out, used));
}

// A stable sort in place, without the buffer std::stable_sort takes: the
// screen holds a few dozen texts at most.
template <typename Before>
void insertion_sort(std::vector<MirrorText>::iterator first, std::vector<MirrorText>::iterator last, Before before) {
  if (first == last) return;
  for (auto next = first + 1; next != last; ++next) {
    for (auto at = next; at != first && before(*at, *(at - 1)); --at) std::iter_swap(at, at - 1);
  }
}

// At namespace scope, made before main: it outlives the program's end, whose
// exit handlers still write and draw after a return from main.
TextMirror the_mirror;

}  // namespace

TextMirror& text_mirror() { return the_mirror; }

void TextMirror::listen(TextMirrorListener* listener) {
  // Brought up to date first: a listener hears of changes from now on.
  refresh();
  machine().screen_watcher = [] { the_mirror.refresh(); };
  for (TextMirrorListener*& slot : listeners_) {
    if (slot == listener) return;
    if (!slot) {
      slot = listener;
      return;
    }
  }
}

void TextMirror::stop_listening(TextMirrorListener* listener) {
  bool any_left = false;
  for (TextMirrorListener*& slot : listeners_) {
    if (slot == listener) slot = nullptr;
    any_left = any_left || slot != nullptr;
  }
  // Nobody hears the mirror: the screen's changes need no look.
  if (!any_left) machine().screen_watcher = nullptr;
}

void TextMirror::text_drawn(int x, int y, std::string_view text, const TextStyle& style) {
  if (all_blank(text)) return;  // draws no pixel, covers nothing
  const TextBox box = text_box(x, y, text, style);
  const Framebuffer& fb = machine().framebuffer;
  if (box.empty() || box.right < 0 || box.bottom < 0 || box.left >= fb.width || box.top >= fb.height) return;
  // A text written at another's place, or over its box, takes its place.
  std::erase_if(graphics_texts_, [&](const MirrorText& old) {
    return (old.x == x && old.y == y) || overlaps(old, box.left, box.top, box.right, box.bottom);
  });
  hide_cells_in(box.left, box.top, box.right, box.bottom);
  MirrorText written;
  written.x = x;
  written.y = y;
  written.left = box.left;
  written.top = box.top;
  written.right = box.right;
  written.bottom = box.bottom;
  written.font = style.font;
  written.size = style.size;
  written.direction = style.direction;
  written.text = text;
  graphics_texts_.push_back(std::move(written));
  graphics_dirty_ = true;
}

void TextMirror::area_filled(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const std::size_t before = graphics_texts_.size();
  std::erase_if(graphics_texts_, [&](const MirrorText& old) { return overlaps(old, left, top, right, bottom); });
  if (graphics_texts_.size() != before) graphics_dirty_ = true;
  hide_cells_in(left, top, right, bottom);
}

void TextMirror::hide_cells_in(int left, int top, int right, int bottom) {
  if (cells_shown_ == 0) return;
  const int first_column = std::max(left / cell_width, 0), last_column = std::min(right / cell_width, text_columns - 1);
  const int first_row = std::max(top / cell_height, 0), last_row = std::min(bottom / cell_height, text_rows - 1);
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = first_column; column <= last_column; ++column) {
      Cell& cell = cells_[row][column];
      if (!cell.shown) continue;
      cell.shown = false;
      --cells_shown_;
      graphics_dirty_ = true;
    }
  }
}

void TextMirror::graphics_cleared() {
  if (graphics_texts_.empty() && cells_shown_ == 0) return;
  graphics_texts_.clear();
  for (auto& row : cells_) {
    for (Cell& cell : row) cell.shown = false;
  }
  cells_shown_ = 0;
  graphics_dirty_ = true;
}

void TextMirror::cell_drawn(int column, int row, std::uint8_t code) {
  if (column < 1 || column > text_columns || row < 1 || row > text_rows) return;
  Cell& cell = cells_[row - 1][column - 1];
  if (!cell.shown) ++cells_shown_;
  cell = Cell{true, code};
  graphics_dirty_ = true;
}

void TextMirror::cell_put_back(int column, int row) {
  if (column < 1 || column > text_columns || row < 1 || row > text_rows) return;
  Cell& cell = cells_[row - 1][column - 1];
  if (!cell.shown) return;
  cell.shown = false;
  --cells_shown_;
  graphics_dirty_ = true;
}

bool TextMirror::text_screen_changed() {
  const TextScreen& screen = machine().text;
  bool changed = !last_text_valid_;
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const std::uint8_t code = screen.cells[row][column].character;
      if (last_text_[row][column] == code) continue;
      last_text_[row][column] = code;
      changed = true;
    }
  }
  last_text_valid_ = true;
  return changed;
}

void TextMirror::collect_text_rows(std::vector<MirrorText>& out, std::size_t& used) const {
  for (int row = 0; row < text_rows; ++row) {
    add_trimmed_run(last_text_[row], 0, text_columns - 1, row, true, out, used);
  }
}

void TextMirror::collect_graphics(std::vector<MirrorText>& out, std::size_t& used) const {
  for (const MirrorText& text : graphics_texts_) next_of(out, used) = text;
  if (cells_shown_ > 0) {
    std::uint8_t codes[text_columns];
    for (int row = 0; row < text_rows; ++row) {
      int column = 0;
      while (column < text_columns) {
        if (!cells_[row][column].shown) {
          ++column;
          continue;
        }
        const int first = column;
        for (; column < text_columns && cells_[row][column].shown; ++column) codes[column] = cells_[row][column].code;
        add_trimmed_run(codes, first, column - 1, row, false, out, used);
      }
    }
  }
  out.resize(used);
  sort_in_reading_order(out);
}

void TextMirror::refresh() {
  const bool graphics = machine().graphics_mode;
  bool changed = graphics != was_graphics_;
  was_graphics_ = graphics;
  if (graphics) {
    changed = changed || graphics_dirty_;
    graphics_dirty_ = false;
  } else {
    changed = text_screen_changed() || changed;
  }
  if (!changed) return;
  std::size_t used = 0;
  if (graphics) {
    collect_graphics(next_, used);
  } else {
    collect_text_rows(next_, used);
    next_.resize(used);
  }
  bool any = false;
  for (const MirrorText& old : shown_) {
    if (std::any_of(next_.begin(), next_.end(), [&](const MirrorText& now) { return now.same_as(old); })) continue;
    any = true;
    for (TextMirrorListener* listener : listeners_) {
      if (listener) listener->text_changed(MirrorChange::gone, old);
    }
  }
  for (MirrorText& now : next_) {
    const auto kept =
        std::find_if(shown_.begin(), shown_.end(), [&](const MirrorText& old) { return old.same_as(now); });
    if (kept != shown_.end()) {
      now.serial = kept->serial;
      continue;
    }
    any = true;
    now.serial = ++serials_;
    for (TextMirrorListener* listener : listeners_) {
      if (listener) listener->text_changed(MirrorChange::appeared, now);
    }
  }
  shown_.swap(next_);
  if (any) ++version_;
}

void TextMirror::settle() {
  if (version_ == settled_version_) return;
  appeared_.clear();
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i].serial > settled_serial_) appeared_.push_back(i);
  }
  const SettledTexts texts{shown_, settled_, appeared_};
  for (TextMirrorListener* listener : listeners_) {
    if (listener) listener->texts_settled(texts);
  }
  settled_ = shown_;
  settled_version_ = version_;
  settled_serial_ = serials_;
}

void sort_in_reading_order(std::vector<MirrorText>& texts) {
  insertion_sort(texts.begin(), texts.end(), [](const MirrorText& a, const MirrorText& b) { return a.top < b.top; });
  // Each row starts with the topmost text left and takes every text that
  // begins above that text's foot.
  for (auto row = texts.begin(); row != texts.end();) {
    const int foot = row->bottom;
    auto end = std::find_if(row, texts.end(), [&](const MirrorText& t) { return t.top > foot; });
    insertion_sort(row, end, [](const MirrorText& a, const MirrorText& b) { return a.left < b.left; });
    row = end;
  }
}

namespace {

// A text-mode text as its row shows it, with the blanks before it (its x
// is its column, from 1).
std::string as_row(const MirrorText& text) {
  std::string row(static_cast<std::size_t>(std::max(text.x - 1, 0)), ' ');
  row += text.text;
  return row;
}

// `now` is the row `before` moved left by a few columns, as a window onto a
// longer line moves: what stays of the old row is where the new one begins.
// Enough letters must stay for it to be that text, not a short one moved.
bool moved_left(const std::string& before, const std::string& now) {
  constexpr std::size_t most_columns = 4;
  constexpr std::ptrdiff_t least_letters_kept = 16;
  for (std::size_t columns = 1; columns <= most_columns && columns < before.size(); ++columns) {
    const std::size_t kept = std::min(before.size() - columns, now.size());
    if (std::count_if(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(kept), [](char c) { return c != ' '; }) <
        least_letters_kept) {
      return false;
    }
    if (before.compare(columns, kept, now, 0, kept) == 0) return true;
  }
  return false;
}

}  // namespace

bool is_scroll_step(const MirrorText& text, const std::vector<MirrorText>& before) {
  return std::any_of(before.begin(), before.end(), [&](const MirrorText& old) {
    if (old.y != text.y || old.text_mode != text.text_mode || old.same_as(text)) return false;
    const bool rotated = old.x == text.x && old.text.size() == text.text.size() &&
                         (old.text + old.text).find(text.text) != std::string::npos;
    return rotated || (text.text_mode && moved_left(as_row(old), as_row(text)));
  });
}

void append_quoted_text(std::string& out, std::string_view cp437) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char byte : cp437) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code == '"' || code == '\\') {
      out += '\\';
      out += byte;
    } else if (code < ' ') {
      out += "\\x";
      out += hex[code >> 4];
      out += hex[code & 15];
    } else {
      append_utf8(out, cp437_to_unicode[code]);
    }
  }
  out += '"';
}

void append_change(std::string& out, MirrorChange change, const MirrorText& text) {
  out += change == MirrorChange::appeared ? "+ " : "- ";
  out += std::to_string(text.x);
  out += ' ';
  out += std::to_string(text.y);
  out += ' ';
  append_quoted_text(out, text.text);
}

}  // namespace platform
