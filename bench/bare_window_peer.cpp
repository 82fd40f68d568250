// The peer klopfwerk's start-up is held to: a bare SDL2 program that opens a
// window of the size klopfwerk opens (1280x960), fills it with the menu's
// cyan and presents it, its pixels going to the window system as the window
// device's do. It waits for the window system's events until it is asked
// to end (SIGTERM ends it as SDL's quit event).
#include <SDL.h>

#include "bench/peer_window.h"

namespace {

constexpr int window_width = 1280, window_height = 960;

void fill_and_present(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x00, 0xAA, 0xAA));
  SDL_UpdateWindowSurface(window);
}

}  // namespace

int main() {
  SDL_Window* window = bench::open_peer_window("klopf_bare_window_peer", window_width, window_height);
  if (!window) return 1;
  fill_and_present(window);
  SDL_Event event;
  while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) fill_and_present(window);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
