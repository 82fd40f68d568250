#pragma once
// Text written in every way the console can, one step at a time. The tests
// of what the devices show run these steps in their own process and in
// `klopf_device_probe texts`, and hold each device's picture to the text
// screen after every step.
#include <cstdint>
#include <string_view>

#include "machine/machine.h"
#include "platform/console.h"
#include "platform/graphics_surface.h"

namespace klopf_test {

struct TextWrite {
  const char* name;
  void (*run)(const char* driver_path);
  // What is typed for the step (PC codes), read by the step itself.
  std::string_view keys = {};
};

inline void write_in_attribute(std::uint8_t attribute, const char* text) {
  // As a colour setting would: the machine's attribute for what follows.
  platform::machine().text.attribute = attribute;
  write_text(text);
  platform::machine().text.attribute = 0x07;
}

// Every step changes what the text screen shows, or starts graphics.
inline const TextWrite text_writes[] = {
    {"write", [](const char*) { write_text("KLOPFWERK \x8E\x99\x9A \xDB\xB0"); }},
    {"write_line", [](const char*) { write_line(" Tempo 128"); }},
    {"wrap past column 80",
     [](const char*) {
       move_cursor(75, 3);
       write_text("Zeilenumbruch");
     }},
    {"move the cursor", [](const char*) { move_cursor(40, 12); }},
    {"control codes", [](const char*) { write_text("ab\bc\rd\ne\a"); }},
    {"another attribute", [](const char*) { write_in_attribute(0x1E, "gelb auf blau"); }},
    {"blanks in another foreground", [](const char*) { write_in_attribute(0x0C, "   x"); }},
    {"the same text again, then one cell",
     [](const char*) {
       move_cursor(1, 1);
       write_text("KLOPFWERK");
       move_cursor(30, 1);
       write_text("!");
     }},
    {"line input with erasing",
     [](const char*) {
       ShortString line;
       read_line(line);
     },
     "Takt 4\b\bx\r"},
    {"scroll up from row 25",
     [](const char*) {
       move_cursor(1, 25);
       write_line("unten");
       write_line("noch eins");
     }},
    {"the last cell wraps and scrolls",
     [](const char*) {
       move_cursor(80, 25);
       write_text("Z");
     }},
    {"clear", [](const char*) { clear_screen(); }},
    {"write after clear", [](const char*) { write_line("neu"); }},
    {"graphics, and text over it",
     [](const char* driver_path) {
       std::int16_t driver = DETECT, mode = 0;
       initgraph(driver, mode, driver_path);
       // The text screen underneath is written too.
       write_text(
           "\x81"
           "ber der Grafik");
     }},
    {"text back after graphics", [](const char*) { closegraph(); }},
    {"write after graphics", [](const char*) { write_text("weiter"); }},
};

}  // namespace klopf_test
