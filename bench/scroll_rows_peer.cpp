// The rows alone of klopfintro's scrolling text: about the least an SDL2
// program does to scroll its two rows, without the cursor and the line that
// the intro writes again unchanged. In a window of the size klopfintro
// opens (1280x960), showing the 80x25 text screen's 640x400 pixels on the
// window's whole height, it draws the lower row in 8x16 glyphs and presents
// that row, waits 65 ms, does the same for the upper row and waits 75 ms,
// each row one character further every time, as the intro's Laufschrift
// does; its pixels go to the window system as the window device's do. It
// presents fewer frames than the intro (a step is one frame here): its
// figure tells the cost of a frame. Any key ends it.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/peer_window.h"
#include "machine/glyphs.h"

namespace {

constexpr int window_width = 1280, window_height = 960;
constexpr int columns = 80, text_height = 25 * 16;
constexpr int cell_width = 8, cell_height = 16;
constexpr int scale_x = window_width / (columns * cell_width);

struct ScrollRow {
  std::string line;  // rotated one character left each step
  int row;           // 1-based, as the intro places it
  Uint64 pause_ms;   // after its step
};

// The window rows that show text pixel row y (nearest neighbour).
int first_window_row(int y) { return y * window_height / text_height; }

// Draws the row's first 80 characters and presents them; then rotates it.
// `lit` is the pixel value of the glyphs' colour, the rest is black.
void step(SDL_Window* window, SDL_Surface* surface, ScrollRow& scroll, std::uint32_t lit) {
  const int top = first_window_row((scroll.row - 1) * cell_height);
  const int bottom = first_window_row(scroll.row * cell_height);
  for (int y = top; y < bottom; ++y) {
    const int glyph_row = y * text_height / window_height - (scroll.row - 1) * cell_height;
    auto* pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int column = 0; column < columns; ++column) {
      const auto character = static_cast<unsigned char>(scroll.line[static_cast<std::size_t>(column)]);
      const std::uint8_t bits = platform::text_glyphs_8x16[character][glyph_row];
      for (int x = 0; x < cell_width; ++x) {
        const std::uint32_t colour = (bits & (0x80 >> x)) ? lit : 0;
        for (int i = 0; i < scale_x; ++i) *pixels++ = colour;
      }
    }
  }
  const SDL_Rect shown{0, top, window_width, bottom - top};
  SDL_UpdateWindowSurfaceRects(window, &shown, 1);
  scroll.line.push_back(scroll.line.front());
  scroll.line.erase(0, 1);
}

}  // namespace

int main() {
  SDL_Window* window = bench::open_peer_window("klopf_scroll_rows_peer", window_width, window_height);
  SDL_Surface* surface = window ? bench::peer_surface_32("klopf_scroll_rows_peer", window) : nullptr;
  if (!surface) return 1;
  // Light grey on black, the text screen's first colours.
  const std::uint32_t lit = SDL_MapRGB(surface->format, 0xAA, 0xAA, 0xAA);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
  ScrollRow rows[] = {
      {" Hier ist KLOPFWERK, der Tempomesser fuer alle DJs und Mixer: klopf mit und lies die BPM ab  .The end"
       "  -KLOPFWERK- -KLOPFWERK- -KLOPFWERK-  . sis intru is wrieten in VELOX-SYSTEM5 ",
       20, 65},
      {"Ich gr\x81\xE1"
       "e: Die ganze Jhgst.1* especially: Konrad,Gustav(2x),R 17,K.L.,M.P.,U.W. et NEBULO"
       "       ->Ich entschuldige mich hiermit  f\x81r diese besch***ene Laufschrift<-     ",
       10, 75}};
  Uint64 next = SDL_GetTicks64();
  for (std::size_t turn = 0;; ++turn) {
    ScrollRow& scroll = rows[turn % 2];
    step(window, surface, scroll, lit);
    next += scroll.pause_ms;
    for (Uint64 now = SDL_GetTicks64(); now < next; now = SDL_GetTicks64()) {
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, static_cast<int>(next - now))) continue;
      if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
      }
    }
  }
}
