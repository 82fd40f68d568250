#include "start/program_help.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "devices/device_list.h"
#include "graphics/adapters.h"
#include "machine/program_identity.h"
#include "project_facts.h"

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
#ifdef __EMSCRIPTEN__
  // On the web page: its keys, taps and keypad, and the settings in its address.
  std::printf(
      "\n"
      "On this page: Ctrl+Break or the Break button ends the program (exit code\n"
      "255). A tap or click on the screen is the Space key; Keypad shows the keys\n"
      "1-5, s, the digits, Enter, Backspace and Break. Alt+Enter or Full screen\n"
      "shows only the screen; F5, F11, F12 and the browser's shortcuts stay the\n"
      "browser's.\n"
      "\n"
      "Settings (in the page's address, or chosen below the screen for the next\n"
      "start):\n"
      "  adapter=NAME   the emulated card (default vga):\n"
      "    %s\n"
      "  arg=TEXT       the first argument, for example /H\n"
      "  for example %s.html?adapter=ega&arg=/H\n",
      accepted_adapter_names().c_str(), name);
#else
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
      "                 iterm, sixel, blocks, lines (each new text a plain line, for\n"
      "                 screen readers and logs), none\n"
      "  KLOPF_SCALE    the window's scaling: sharp (default: fills the screen at\n"
      "                 4:3, crisp), whole (whole multiples only, unsmoothed)\n"
      "  KLOPF_SCRIPT   headless: the script file of keys and snaps\n"
      "  KLOPF_RECORD   headless: the directory that receives the records\n"
      "  KLOPF_TRANSCRIPT  a file that receives every change of the texts on the\n"
      "                 screen with its time\n"
      "  KLOPF_SPEAK    1: the window says the new texts through speech-dispatcher\n",
      device_names().c_str(), accepted_adapter_names().c_str());
#endif
  std::printf(
      "\n"
      "Exit codes: 0 normal end, 1 graphics could not start, 2 a bad setting,\n"
#ifdef __EMSCRIPTEN__
      "3 an internal failure, 255 break.\n");
#else
      "3 an internal failure or a headless script that ran out, 4 a headless record\n"
      "or the transcript that could not be written whole, 255 break.\n");
  if (usage) std::printf("Manual: man 6 %s\n", name);
#endif
  std::printf("%s\n", project::contact_line);
}

// The copyright file of this very program: beside an install's programs,
// or staged in a build tree; else where an install keeps it.
std::string copyright_file() {
  const std::filesystem::path directory = program_directory();
  for (const char* relative : {project::installed_copyright, project::build_tree_copyright}) {
    if (directory.empty()) break;
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(directory / relative, error);
    if (!error && std::filesystem::is_regular_file(file, error)) return file.string();
  }
  return std::string("the copyright file of its install (") + project::copyright_below_prefix + " below the prefix)";
}

void print_version() {
  std::printf("%s (KLOPFWERK) %s\n", program_name(), KLOPF_VERSION);
  std::printf(
      "Licence: GPL-3+. Built in: glyphs of GNU Unifont (GPL-2+ with the font embedding exception)\n"
      "and of the IBM CGA font by VileR (CC BY-SA 4.0); stroked fonts from the Hershey fonts\n"
      "(Hershey licence). Each part is named in %s.\n"
      "%s\n",
      copyright_file().c_str(), project::contact_line);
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
