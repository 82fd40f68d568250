#pragma once
// The text mirror: the texts that the screen shows now, each with its place,
// in reading order (top to bottom, left to right), for those who cannot see
// the picture or want to copy a reading. It is kept from what the platform
// knows, never from the pixels, and changes nothing that is drawn.
//
// In graphics mode a text is what outtextxy wrote (with its box, font and
// place) or a run of text cells written over the picture (a typed echo, a
// "^C"); it is gone once a fill (bar, bar3d, cleardevice, a new mode) or
// another text covers its box, and changed when a new text is written at
// its place. In text mode the texts are the screen's rows.
//
// Listeners hear each change at once (for records that must be exact), and,
// when the program waits for a key or pauses, what appeared since it last
// waited (for announcements and printed lines, which transient states
// would only clutter).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/graphics_hooks.h"
#include "machine/text_screen.h"

namespace platform {

struct TextStyle;

struct MirrorText {
  // Graphics: the pixel place it was written at; text mode: column and row.
  int x = 0, y = 0;
  // The screen pixels it covers, inclusive (text mode: its 8x16 cells).
  int left = 0, top = 0, right = -1, bottom = -1;
  // Graphics text: its font, size and direction; -1 for text cells.
  int font = -1, size = 1, direction = 0;
  bool text_mode = false;
  std::string text;  // code page 437
  // Counts appearances: a text that goes and comes again is a new one.
  std::uint64_t serial = 0;

  bool same_as(const MirrorText& other) const {
    return x == other.x && y == other.y && text_mode == other.text_mode && text == other.text;
  }
};

enum class MirrorChange { appeared, gone };

// What the screen showed when the program last waited, and what it shows now.
struct SettledTexts {
  const std::vector<MirrorText>& shown;      // now, in reading order
  const std::vector<MirrorText>& before;     // when the program last waited
  const std::vector<std::size_t>& appeared;  // indices into `shown` of those new since
};

class TextMirrorListener {
 public:
  virtual ~TextMirrorListener() = default;
  // Every change as it happens; what went comes before what appeared.
  virtual void text_changed(MirrorChange /*change*/, const MirrorText& /*text*/) {}
  // The program waits, and the texts differ from when it last waited.
  virtual void texts_settled(const SettledTexts& /*texts*/) {}
};

class TextMirror final : public GraphicsTextWatcher {
 public:
  // At most this many listeners (records, transcript, a device).
  static constexpr std::size_t max_listeners = 4;

  void listen(TextMirrorListener* listener);
  void stop_listening(TextMirrorListener* listener);

  // Graphics mode, from the graphics layer.
  void text_drawn(int x, int y, std::string_view text, const TextStyle& style) override;
  void area_filled(int left, int top, int right, int bottom) override;
  // The graphics screen was cleared, or graphics mode began or ended.
  void graphics_cleared() override;
  // Text cells drawn over the graphics picture (1-based column and row), and
  // put back to the picture that was under them.
  void cell_drawn(int column, int row, std::uint8_t code);
  void cell_put_back(int column, int row);

  // Something visible changed: finds what the texts now are and tells the
  // listeners each change. Costs a test when no text was touched.
  void refresh();
  // The program waits: tells the listeners what appeared since it last did.
  void settle();

  // The texts shown now, in reading order.
  const std::vector<MirrorText>& shown() const { return shown_; }

 private:
  struct Cell {
    bool shown = false;
    std::uint8_t code = ' ';
  };
  // Fill `out` from its start, `used` counting the texts filled.
  void collect_text_rows(std::vector<MirrorText>& out, std::size_t& used) const;
  void collect_graphics(std::vector<MirrorText>& out, std::size_t& used) const;
  bool text_screen_changed();
  void hide_cells_in(int left, int top, int right, int bottom);

  TextMirrorListener* listeners_[max_listeners] = {};
  std::vector<MirrorText> graphics_texts_;  // in the order they were written
  Cell cells_[text_rows][text_columns];
  int cells_shown_ = 0;
  bool graphics_dirty_ = true;
  bool was_graphics_ = false;
  std::uint8_t last_text_[text_rows][text_columns] = {};
  bool last_text_valid_ = false;

  std::vector<MirrorText> shown_;
  std::vector<MirrorText> next_;  // kept to reuse its room
  std::uint64_t serials_ = 0;
  std::uint64_t version_ = 0;
  std::uint64_t settled_version_ = 0;
  std::uint64_t settled_serial_ = 0;
  std::vector<MirrorText> settled_;
  std::vector<std::size_t> appeared_;
};

TextMirror& text_mirror();

// Reading order: rows of texts whose boxes overlap in height, top to bottom,
// each row left to right.
void sort_in_reading_order(std::vector<MirrorText>& texts);

// True when `text` took the place of a text of `before` that it only
// rotates, or that its row shows moved left by a few columns (a scrolling
// line one step on): a reader has heard it already.
bool is_scroll_step(const MirrorText& text, const std::vector<MirrorText>& before);

// A mirror text as UTF-8 in double quotes, `"` and `\` escaped and control
// codes as \xNN, so that one text stays one line of a record.
void append_quoted_text(std::string& out, std::string_view cp437);
// "+ X Y "TEXT"" or "- X Y "TEXT"": one change as the records write it.
void append_change(std::string& out, MirrorChange change, const MirrorText& text);

}  // namespace platform
