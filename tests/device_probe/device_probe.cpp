// A small program for the tests of the window and terminal devices: it
// shows the codes of the keys it reads, one after another, so that every
// key of a test stays on the screen and in the final print.
//   klopf_device_probe keys      on the text screen
//   klopf_device_probe picture   over a picture in graphics mode
//   klopf_device_probe tones MS HZ...   each tone for MS milliseconds, then silence
//   klopf_device_probe texts     the text writes of text_writes.h, each after a key
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/graphics_surface.h"
#include "text_writes.h"

namespace {

[[noreturn]] void show_keys() {
  for (;;) {
    const auto code = static_cast<std::uint8_t>(read_key());
    write_text(std::to_string(code) + " ");
  }
}

// All 16 colours, lines, a circle and stroked text, on a changed background.
void draw_picture() {
  std::int16_t driver = DETECT, mode = 0;
  initgraph(driver, mode, "");
  if (graphresult() != grOk) exit_program(1);
  setbkcolor(1);
  for (int colour = 0; colour < 16; ++colour) {
    setfillstyle(1 + colour % 11, colour);
    bar(40 * colour, 300, 40 * colour + 39, 479);
  }
  setcolor(14);
  circle(320, 150, 100);
  setcolor(15);
  line(0, 0, 639, 299);
  settextstyle(1, 0, 4);
  outtextxy(200, 200, "KLOPF");
}

// The speaker's tones one after another, each for `hold_ms`, with no
// silence between them; then a silence as long, and the end.
[[noreturn]] void play_tones(int count, char** tones) {
  const auto hold_ms = static_cast<std::uint32_t>(std::strtoul(tones[0], nullptr, 10));
  for (int i = 1; i < count; ++i) {
    tone_on(static_cast<int>(std::strtol(tones[i], nullptr, 10)));
    pause_ms(hold_ms);
  }
  tone_off();
  pause_ms(hold_ms);
  exit_program(0);
}

// Each text write after a key, then the keys as they come.
[[noreturn]] void write_texts() {
  for (const klopf_test::TextWrite& step : klopf_test::text_writes) {
    read_key();
    step.run("");
  }
  for (;;) read_key();
}

}  // namespace

int main(int argc, char** argv) {
  start_platform(argc, argv);
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "tones" && argc > 2) play_tones(argc - 2, argv + 2);
  if (mode == "texts") write_texts();
  if (mode == "picture") draw_picture();
  if (mode == "keys" || mode == "picture") show_keys();
  write_line("modes: keys, picture, tones, texts");
  exit_program(2);
}
