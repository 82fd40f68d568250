#include "start/program_help.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "devices/device_list.h"
#include "graphics/adapters.h"
#include "start/program_identity.h"

namespace platform {
namespace {

// What each program is, its switch and its keys. A program by another name
// (a renamed copy, a test probe) gets only the common part.
struct ProgramUsage {
  std::string_view name;
  const char* arguments;
  const char* what;
  const char* details;
};

constexpr ProgramUsage usages[] = {
    {"klopfwerk", " [/H]", "a tap-tempo meter: strike a key in time with music, read its BPM.",
     "  /H             EGA adapters in their 640x350 mode (first argument, any case)\n"
     "\n"
     "Keys in the menu: 1 AUTOMATIK (a reading every 4th tap), 2 VARIABEL (type a\n"
     "tap count 3..60 and Enter), 3 EXAKT (245 taps), 4 FIX (15 taps), 5 leave.\n"
     "During a run every key is a tap; s ends the run.\n"},
    {"klopfintro", "", "the intro of klopfwerk: a title animation, then scrolling text.",
     "\n"
     "Keys: any key ends the scrolling text. At the driver prompt (shown when\n"
     "EGAVGA.GFX is not found) type the directory of the driver files, or Enter.\n"},
};

const ProgramUsage* usage_of(std::string_view name) {
  for (const ProgramUsage& usage : usages) {
    if (usage.name == name) return &usage;
  }
  return nullptr;
}

void print_usage() {
  const char* name = program_name();
  const ProgramUsage* usage = usage_of(name);
  std::printf("Usage: %s%s\n", name, usage ? usage->arguments : "");
  std::printf("       %s --help | --version\n", name);
  std::printf("%s, %s\n", name, usage ? usage->what : "a program of KLOPFWERK.");
  std::printf("\n");
  std::printf("  -h, --help, /? this text\n");
  std::printf("  --version      name and version\n");
  if (usage) std::printf("%s", usage->details);
  std::printf(
      "\n"
      "Everywhere: Ctrl+Break ends the program (exit code 255). In the window:\n"
      "Alt+Enter full screen, Ctrl+F5 a screenshot (PNG, in the pictures folder).\n"
      "\n"
      "Settings (environment variables):\n"
      "  KLOPF_DISPLAY  %s\n"
      "                 (default: a window when one opens, else the terminal)\n"
      "  KLOPF_ADAPTER  the emulated card (default vga; none where no graphics show):\n"
      "    %s\n"
      "  KLOPF_TERMINAL_GRAPHICS  pictures in the terminal: auto (default), kitty,\n"
      "                 sixel, blocks, none\n"
      "  KLOPF_SCALE    the window's scaling: sharp (default: fills the screen at\n"
      "                 4:3, crisp), whole (whole multiples only, unsmoothed)\n"
      "  KLOPF_SCRIPT   headless: the script file of keys and snaps\n"
      "  KLOPF_RECORD   headless: the directory that receives the records\n"
      "\n"
      "Exit codes: 0 normal end, 1 graphics could not start, 2 a bad setting,\n"
      "3 an internal failure, 255 break.\n",
      device_names().c_str(), accepted_adapter_names().c_str());
  if (usage) std::printf("Manual: man 6 %s\n", name);
}

void print_version() {
  std::printf("%s (KLOPFWERK) %s\n", program_name(), KLOPF_VERSION);
  std::printf(
      "Licence: GPL-3+. Built in: glyphs of GNU Unifont (GPL-2+ with the font embedding exception)\n"
      "and of the IBM CGA font by VileR (CC BY-SA 4.0); stroked fonts from the Hershey fonts\n"
      "(Hershey licence). Each part is named in /usr/share/doc/klopfwerk/copyright.\n");
}

struct Answer {
  std::string_view word;
  void (*print)();
};

constexpr Answer answers[] = {
    {"--help", print_usage},
    {"-h", print_usage},
    {"/?", print_usage},
    {"--version", print_version},
};

}  // namespace

void answer_help_or_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] ? argv[i] : "";
    for (const Answer& answer : answers) {
      if (argument != answer.word) continue;
      answer.print();
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
  }
}

}  // namespace platform
