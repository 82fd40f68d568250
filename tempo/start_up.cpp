#include "start_up.h"

#include <initializer_list>

#include "platform/console.h"
#include "platform/graphics_surface.h"

namespace {

// A detected mode set in a row's mask gets the row's mode; any other keeps
// the detected one. `detected` as a row's mode keeps it always.
constexpr std::int16_t detected = -1;
constexpr std::uint16_t any_mode = 0xFFFF;

constexpr std::uint16_t modes(std::initializer_list<int> list) {
  std::uint16_t mask = 0;
  for (int mode : list) mask |= static_cast<std::uint16_t>(1u << mode);
  return mask;
}

struct ModeRow {
  std::int16_t driver;           // passed to initgraph
  std::int16_t mode;             // passed to initgraph without /H
  std::int16_t high_resolution;  // passed to initgraph with /H
  std::uint16_t when_detected;   // detected modes that the row's mode replaces
};

// Indexed by the detected driver number.
constexpr ModeRow mode_table[] = {
    {0, detected, detected, 0},           // (no driver 0)
    {CGA, 1, 1, any_mode},                // CGA: 320x200, palette 1
    {MCGA, 1, 1, modes({4, 5})},          // MCGA: no 2-colour modes
    {EGA, 0, 1, any_mode},                // EGA: 640x200, or 640x350 with /H
    {EGA64, 0, 1, any_mode},              // EGA 64 KB: likewise
    {EGAMONO, detected, detected, 0},     // EGA monochrome
    {IBM8514, detected, detected, 0},     // IBM 8514
    {HERCMONO, detected, detected, 0},    // Hercules
    {ATT400, 1, 1, modes({1, 2, 4, 5})},  // AT&T: 320x200 but for 0 and 3
    {VGA, detected, detected, 0},         // VGA
    {CGA, 1, 1, any_mode},                // IBM 3270 PC: as CGA
};

bool high_resolution_switch() {
  ShortString argument = first_argument();
  return argument.size() >= 2 && argument[0] == '/' && (argument[1] == 'H' || argument[1] == 'h');
}

void adjust_to_mode_table(std::int16_t& driver, std::int16_t& mode, bool high_resolution) {
  if (driver < CGA || driver > PC3270) return;
  const ModeRow& row = mode_table[driver];
  std::int16_t chosen = high_resolution ? row.high_resolution : row.mode;
  bool applies = row.when_detected == any_mode || (mode >= 0 && mode < 16 && (row.when_detected >> mode) & 1u);
  driver = row.driver;
  if (chosen != detected && applies) mode = chosen;
}

}  // namespace

void start_graphics() {
  bool high_resolution = high_resolution_switch();
  std::int16_t driver = DETECT;
  std::int16_t mode = 0;
  detectgraph(driver, mode);
  check_graphics_result(graphresult());
  adjust_to_mode_table(driver, mode, high_resolution);
  initgraph(driver, mode, "");
  check_graphics_result(graphresult());
  settextjustify(1, 2);
}

void check_graphics_result(std::int16_t code) {
  if (code == 0) return;
  write_text("Graphics error: ");
  write_text(grapherrormsg(code));
  write_line("");
  while (!key_pressed()) {
  }
  read_key();
  exit_program(1);
}

void say_farewell() {
  clear_screen();
  write_text("KVR>");
  pause_ms(5000);
  write_line("jetzt k\x94nnen sie auch weitercomputern! R 1 7    GO!YEEEEAAAHHH");
  write_text("KVR");
}
