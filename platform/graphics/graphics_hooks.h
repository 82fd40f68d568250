#pragma once
// What the graphics screen tells the rest of the platform without knowing
// it: start-up hooks in here what it wants to hear (the note on where the
// data files are, said at once when the driver file is missing; the texts
// drawn, for the text mirror).
#include <string_view>

namespace platform {

struct TextStyle;

// Called each time initgraph finds no driver file; null: nothing is called.
void on_driver_file_missing(void (*hook)());

// Hears what the graphics screen does to the texts on it.
class GraphicsTextWatcher {
 public:
  // A text drawn with its style at the pixel place (x, y).
  virtual void text_drawn(int x, int y, std::string_view text, const TextStyle& style) = 0;
  // An area filled: the texts under it are covered.
  virtual void area_filled(int left, int top, int right, int bottom) = 0;
  // The whole screen cleared (a mode set, cleardevice).
  virtual void graphics_cleared() = 0;

 protected:
  ~GraphicsTextWatcher() = default;
};

// The one watcher of the graphics screen's texts; null: none.
void watch_graphics_texts(GraphicsTextWatcher* watcher);

}  // namespace platform
