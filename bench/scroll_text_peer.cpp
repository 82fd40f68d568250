// The peer klopfintro's scrolling text is held to: about the least an SDL2
// program does to show what the intro's Laufschrift shows, frame for frame.
// In a window of the size klopfintro opens (1280x960), showing the 80x25
// text screen's 640x400 pixels on the window's whole height in 8x16 glyphs,
// light grey on black, with the underline cursor blinking (266 ms on, 266 ms
// off), it does what the intro does each step: the cursor to the lower row's
// start, the row written, 65 ms; the cursor to the upper row's start, that
// row written, the cursor to the line below it and the line written again
// as it was, 75 ms. Each of these that changes what the window shows is a
// frame of its own, at most 60 a second, as the window device presents
// them: a row written presents the row, a cursor move its two cells, a
// blink its cell. Any key ends it.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bench/peer_window.h"
#include "machine/glyphs.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int window_width = 1280, window_height = 960;
constexpr int columns = 80, rows = 25;
constexpr int cell_width = 8, cell_height = 16;
constexpr int text_height = rows * cell_height;
constexpr int scale_x = window_width / (columns * cell_width);
// The underline cursor: the cell's two bottom pixel rows.
constexpr int cursor_first_row = 14;
constexpr auto blink_half_period = milliseconds(266);
constexpr auto frame_interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
constexpr int most_rects = 4;

struct Screen {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  std::uint32_t lit = 0;  // light grey; the rest is black
  unsigned char cells[rows][columns] = {};
  int column = 0, row = 0;  // the cursor, 0-based
  bool cursor_shown = true;
  Clock::time_point started = Clock::now();
  Clock::time_point last_frame = Clock::time_point::min();
  SDL_Rect rects[most_rects] = {};
  int rect_count = 0;
  bool quit = false;
};

// The window rows that show text pixel row y (nearest neighbour).
int first_window_row(int y) { return y * window_height / text_height; }

bool cursor_phase_on(const Screen& screen, Clock::time_point now) {
  return ((now - screen.started) / blink_half_period) % 2 == 0;
}

void draw_cells(Screen& screen, int row, int first, int last) {
  const int top = first_window_row(row * cell_height), bottom = first_window_row((row + 1) * cell_height);
  for (int y = top; y < bottom; ++y) {
    const int glyph_row = y * text_height / window_height - row * cell_height;
    auto* pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(screen.surface->pixels) +
                                                    y * screen.surface->pitch) +
                   first * cell_width * scale_x;
    for (int column = first; column <= last; ++column) {
      std::uint8_t bits = platform::text_glyphs_8x16[screen.cells[row][column]][glyph_row];
      if (screen.cursor_shown && row == screen.row && column == screen.column && glyph_row >= cursor_first_row) {
        bits = 0xFF;
      }
      for (int x = 0; x < cell_width; ++x) {
        const std::uint32_t colour = (bits & (0x80 >> x)) ? screen.lit : 0;
        for (int i = 0; i < scale_x; ++i) *pixels++ = colour;
      }
    }
  }
  screen.rects[screen.rect_count++] = {first * cell_width * scale_x, top, (last - first + 1) * cell_width * scale_x,
                                       bottom - top};
}

void draw_cursor_cell(Screen& screen) { draw_cells(screen, screen.row, screen.column, screen.column); }

// Waits until `until` for a key; the cursor blinks meanwhile when `blinks`.
void wait(Screen& screen, Clock::time_point until, bool blinks) {
  for (Clock::time_point now = Clock::now(); now < until && !screen.quit; now = Clock::now()) {
    const Clock::time_point next_blink =
        screen.started + ((now - screen.started) / blink_half_period + 1) * blink_half_period;
    const Clock::time_point wake = blinks && next_blink < until ? next_blink : until;
    const auto timeout = std::chrono::ceil<milliseconds>(wake - now).count();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(timeout))) {
      screen.quit = event.type == SDL_QUIT || event.type == SDL_KEYDOWN;
      continue;
    }
    if (blinks && cursor_phase_on(screen, Clock::now()) != screen.cursor_shown) {
      screen.cursor_shown = !screen.cursor_shown;
      draw_cursor_cell(screen);
      SDL_UpdateWindowSurfaceRects(screen.window, screen.rects, screen.rect_count);
      screen.rect_count = 0;
    }
  }
}

// Presents what was drawn in a frame of its own: at once, or at the next
// frame slot when the last frame is younger than 1/60 s.
void present(Screen& screen) {
  if (screen.rect_count == 0) return;
  const Clock::time_point now = Clock::now();
  Clock::time_point slot = now;
  if (screen.last_frame != Clock::time_point::min() && now < screen.last_frame + frame_interval) {
    slot = screen.last_frame + frame_interval;
    wait(screen, slot, false);
  }
  SDL_UpdateWindowSurfaceRects(screen.window, screen.rects, screen.rect_count);
  screen.rect_count = 0;
  screen.last_frame = slot;
}

// The cursor's phase as it is now; its cell drawn again when that shows.
void take_cursor_phase(Screen& screen) {
  const bool on = cursor_phase_on(screen, Clock::now());
  if (on == screen.cursor_shown) return;
  screen.cursor_shown = on;
  draw_cursor_cell(screen);
}

void move_cursor(Screen& screen, int column, int row) {
  take_cursor_phase(screen);
  if (column == screen.column && row == screen.row) return;
  const int old_column = screen.column, old_row = screen.row;
  screen.column = column;
  screen.row = row;
  if (screen.cursor_shown) {
    draw_cells(screen, old_row, old_column, old_column);
    draw_cursor_cell(screen);
  }
  present(screen);
}

// Writes `text` from the cursor on and moves the cursor to the next row's start.
void write_line(Screen& screen, const std::string& text) {
  take_cursor_phase(screen);
  const int row = screen.row, first = screen.column;
  const int last = first + static_cast<int>(text.size()) - 1;
  const bool changed = std::memcmp(&screen.cells[row][first], text.data(), text.size()) != 0;
  std::memcpy(&screen.cells[row][first], text.data(), text.size());
  const int old_column = screen.column;
  screen.column = 0;
  screen.row = row + 1;
  if (changed || screen.cursor_shown)
    draw_cells(screen, row, changed ? first : old_column, changed ? last : old_column);
  if (screen.cursor_shown) draw_cursor_cell(screen);
  present(screen);
}

struct ScrollRow {
  std::string line;  // rotated one character left each step
  int row;           // 0-based
  milliseconds pause;
};

void show_and_rotate(Screen& screen, ScrollRow& scroll) {
  move_cursor(screen, 0, scroll.row);
  write_line(screen, scroll.line.substr(0, columns));
  scroll.line.push_back(scroll.line.front());
  scroll.line.erase(0, 1);
}

}  // namespace

int main() {
  SDL_Window* window = bench::open_peer_window("klopf_scroll_text_peer", window_width, window_height);
  SDL_Surface* surface = window ? bench::peer_surface_32("klopf_scroll_text_peer", window) : nullptr;
  if (!surface) return 1;
  Screen screen;
  screen.window = window;
  screen.surface = surface;
  screen.lit = SDL_MapRGB(surface->format, 0xAA, 0xAA, 0xAA);
  std::memset(screen.cells, ' ', sizeof screen.cells);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const std::string look = "LOOK AT R17 !";
  std::memcpy(screen.cells[0], look.data(), look.size());
  screen.column = static_cast<int>(look.size());
  draw_cells(screen, 0, 0, columns - 1);
  screen.rect_count = 0;
  SDL_UpdateWindowSurface(window);
  screen.last_frame = Clock::now();

  ScrollRow lower{
      " Hier ist KLOPFWERK, der Tempomesser fuer alle DJs und Mixer: klopf mit und lies die BPM ab  .The end"
      "  -KLOPFWERK- -KLOPFWERK- -KLOPFWERK-  . sis intru is wrieten in VELOX-SYSTEM5 ",
      19, milliseconds(65)};
  ScrollRow upper{
      "Ich gr\x81\xE1"
      "e: Die ganze Jhgst.1* especially: Konrad,Gustav(2x),R 17,K.L.,M.P.,U.W. et NEBULO"
      "       ->Ich entschuldige mich hiermit  f\x81r diese besch***ene Laufschrift<-     ",
      9, milliseconds(75)};
  const std::string below_upper = " Erst unten lesen  ,dann oben!   (c)R17";
  while (!screen.quit) {
    show_and_rotate(screen, lower);
    wait(screen, Clock::now() + lower.pause, true);
    show_and_rotate(screen, upper);
    move_cursor(screen, 9, 15);
    write_line(screen, below_upper);
    wait(screen, Clock::now() + upper.pause, true);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
