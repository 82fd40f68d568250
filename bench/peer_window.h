#pragma once
// How every SDL2 peer opens its window, as the window device does: the same
// hints, a window of the given size, centred and shown. What fails is said
// on standard error under the peer's name.
#include <SDL.h>

#include <cstdio>

namespace bench {

// Null when SDL or the window cannot be had.
inline SDL_Window* open_peer_window(const char* name, int width, int height) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s: %s\n", name, SDL_GetError());
    return nullptr;
  }
  SDL_Window* window =
      SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
  if (!window) std::fprintf(stderr, "%s: %s\n", name, SDL_GetError());
  return window;
}

// The window's surface, null unless it has 32-bit pixels (the peers that
// draw glyphs write whole words).
inline SDL_Surface* peer_surface_32(const char* name, SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "%s: %s\n", name, surface ? "not a 32-bit surface" : SDL_GetError());
    return nullptr;
  }
  return surface;
}

}  // namespace bench
