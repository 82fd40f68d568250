// A small program that runs one kind of console work, chosen by its first
// argument, so tests can drive the console through a device with a script.
//   klopf_probe MODE [handlers] [ENDING]
// MODE: read_integer, read_line, read_key, poll, pause, write_loop, wrap,
// tones, clock, random, args, echo_graphics, graphics_then_text, font,
// handlers.
// "handlers" installs a chain of two exit handlers that write lines; ENDING
// says how the program then ends: exit1, return, throw, segv, read_key.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/graphics_surface.h"

namespace {

void write_number(long long n) { write_line(std::to_string(n)); }

[[noreturn]] void read_integers() {
  for (;;) {
    std::int32_t value = 0;
    if (read_integer(value)) {
      write_number(value);
    } else {
      write_line("none");
    }
  }
}

[[noreturn]] void read_lines() {
  for (;;) {
    ShortString line;
    read_line(line);
    write_text("[");
    write_text(line);
    write_line("]");
  }
}

[[noreturn]] void read_keys() {
  for (;;) write_number(static_cast<std::uint8_t>(read_key()));
}

[[noreturn]] void poll_keys() {
  for (;;) {
    while (!key_pressed()) {
    }
    write_number(static_cast<std::uint8_t>(read_key()));
  }
}

[[noreturn]] void tick() {
  for (;;) {
    write_line("tick");
    pause_ms(100);
  }
}

[[noreturn]] void write_loop() {
  for (long long i = 1;; ++i) write_number(i);
}

void wrap() {
  std::string long_text(100, 'x');
  long_text[0] = 'A';
  long_text[80] = 'B';
  write_line(long_text);
  for (int i = 1; i <= 23; ++i) write_line("row " + std::to_string(i));
  write_text("end");
}

void tones() {
  tone_on(440);
  pause_ms(100);
  tone_on(18);
  tone_on(440);
  pause_ms(50);
  tone_on(880);
  pause_ms(50);
  tone_off();
  tone_off();
}

void show_clock() {
  for (int i = 0; i < 3; ++i) {
    ClockTime t = clock_time();
    write_line(std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second) + "." +
               std::to_string(t.hundredths));
    pause_ms(1010);
  }
}

void show_random() {
  for (int i = 0; i < 2; ++i) {
    write_number(random_below(11));
    write_number(random_below(14));
  }
  randomize_from_clock();
  write_number(random_below(1000));
}

void show_argument() {
  write_text("[");
  write_text(first_argument());
  write_line("]");
}

// Typed numbers echoed over a picture, as the tempo meter's count entry does.
[[noreturn]] void echo_over_graphics() {
  std::int16_t driver = DETECT, mode = 0;
  initgraph(driver, mode, "");
  if (graphresult() != grOk) exit_program(1);
  setfillstyle(1, 4);
  bar(0, 0, 200, 60);
  read_integers();
}

// The codes of graphics start-up and of loading the triplex font.
void load_a_font() {
  std::int16_t driver = DETECT, mode = 0;
  initgraph(driver, mode, "");
  write_number(graphresult());
  settextstyle(1, 0, 4);
  write_number(graphresult());
}

// The picture of graphics mode stays recorded after the return to text.
void graphics_then_text() {
  std::int16_t driver = DETECT, mode = 0;
  initgraph(driver, mode, "");
  if (graphresult() != grOk) exit_program(1);
  setfillstyle(1, 4);
  bar(0, 0, 200, 60);
  closegraph();
  write_line("back");
}

ExitHandler previous_first = nullptr;
ExitHandler previous_second = nullptr;

void first_handler() {
  set_exit_handler(previous_first);
  write_line("first handler");
}

void second_handler() {
  set_exit_handler(previous_second);
  write_line("second handler");
}

int end_after_handlers(std::string_view ending) {
  previous_first = exit_handler();
  set_exit_handler(first_handler);
  previous_second = exit_handler();
  set_exit_handler(second_handler);
  write_line("installed");
  if (ending == "exit1") exit_program(1);
  if (ending == "throw") throw std::runtime_error("probe failure");
  if (ending == "segv") std::raise(SIGSEGV);
  if (ending == "read_key") read_key();
  return 0;  // "return": from main
}

struct Mode {
  std::string_view name;
  void (*run)();
};

constexpr Mode modes[] = {
    {"read_integer", read_integers},
    {"read_line", read_lines},
    {"read_key", read_keys},
    {"poll", poll_keys},
    {"pause", tick},
    {"write_loop", write_loop},
    {"wrap", wrap},
    {"tones", tones},
    {"clock", show_clock},
    {"random", show_random},
    {"args", show_argument},
    {"echo_graphics", echo_over_graphics},
    {"graphics_then_text", graphics_then_text},
    {"font", load_a_font},
};

}  // namespace

int main(int argc, char** argv) {
  start_platform(argc, argv);
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "handlers") return end_after_handlers(argc > 2 ? argv[2] : "return");
  for (const Mode& m : modes) {
    if (m.name == mode) {
      m.run();
      exit_program(0);
    }
  }
  write_line("unknown mode");
  exit_program(2);
}
