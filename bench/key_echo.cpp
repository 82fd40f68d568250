// The peer the programs' key-to-frame figures are held to: about the least
// an SDL2 program can do for a key. It takes the key event, fills a box the
// size of klopfwerk's flash box, and presents that box, in a window of the
// size klopfwerk opens (1280x960), its pixels going to the window system as
// the window device's do. On Escape it prints its own figures, from the
// event taken to the box presented, and ends:
//   keys N p50 X p99 Y max Z      (milliseconds)
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/peer_window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int window_width = 1280, window_height = 960;
// klopfwerk's flash box, (99, 94)-(206, 201) of the 640x480 picture, at 2x.
constexpr SDL_Rect flash_box{198, 188, 216, 216};

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return -1;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(samples.size())));
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

}  // namespace

int main() {
  SDL_Window* window = bench::open_peer_window("klopf_key_echo", window_width, window_height);
  if (!window) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) {
    std::fprintf(stderr, "klopf_key_echo: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
  std::vector<double> latencies;
  int presses = 0;
  for (bool going = true; going;) {
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) break;
    switch (event.type) {
      case SDL_QUIT: going = false; break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          surface = SDL_GetWindowSurface(window);
          if (surface) SDL_UpdateWindowSurface(window);
        }
        break;
      case SDL_KEYDOWN: {
        if (event.key.keysym.sym == SDLK_ESCAPE) {
          going = false;
          break;
        }
        if (event.key.repeat || !surface) break;
        const Clock::time_point taken = Clock::now();
        ++presses;
        const Uint8 level = presses % 2 ? 255 : 85;
        SDL_FillRect(surface, &flash_box, SDL_MapRGB(surface->format, level, level, 0));
        SDL_UpdateWindowSurfaceRects(window, &flash_box, 1);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - taken).count());
        break;
      }
      default: break;
    }
  }
  std::printf("keys %zu p50 %.4f p99 %.4f max %.4f\n", latencies.size(), percentile(latencies, 0.5),
              percentile(latencies, 0.99), percentile(latencies, 1.0));
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
