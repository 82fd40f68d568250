#include "console/exit_handlers.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#ifdef __EMSCRIPTEN__
// The web device's end of the process (web_device_library.js).
extern "C" [[noreturn]] void klopf_web_exit(int code);
#endif

#include "console/text_output.h"
#include "machine/device.h"
#include "machine/machine.h"
#include "recording/call_trace.h"
#include "text_mirror/speech_output.h"
#include "text_mirror/text_mirror.h"
#include "text_mirror/transcript.h"

// Built with AddressSanitizer, the leak check has to be asked for: the
// process ends through _exit, which skips the one it makes at exit.
#if defined(__SANITIZE_ADDRESS__)
#define KLOPF_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KLOPF_LEAK_CHECK 1
#endif
#endif
#ifdef KLOPF_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

// The window system's and the sound system's libraries keep blocks of their
// own to the end of the process (made once, never given back); those are not
// the programs' leaks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libSDL2\n"
         "leak:libX11.so\n"
         "leak:libxcb\n"
         "leak:libfontconfig.so\n"
         "leak:libpulse\n"
         "leak:libasound.so\n";
}
// Passed over quietly: a program's standard error stays its own.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace platform {
namespace {

ExitHandler current_handler = nullptr;
bool ending = false;
int ending_code = 0;
bool device_finished = false;
// The code the device's finish gave, -1 before.
int finished_code = -1;
void (*end_note)() = nullptr;

}  // namespace

ExitHandler installed_exit_handler() { return current_handler; }
void install_exit_handler(ExitHandler handler) { current_handler = handler; }
bool program_ending() { return ending; }
void set_end_note(void (*note)()) { end_note = note; }

void end_program(int code) {
  ending = true;
  ending_code = code;
  TraceLine::record_unfinished();
  while (ExitHandler handler = current_handler) {
    current_handler = nullptr;
    handler();
  }
  if (!device_finished) {
    device_finished = true;
    // The last texts are heard before the device finishes. The device may
    // end the process with another code: a record lost.
    text_mirror().settle();
    if (Device* device = machine().device) finished_code = device->finish(code);
    if (!finish_transcript()) finished_code = record_lost_exit_code;
    finish_speech();
    std::fflush(stdout);
    if (end_note) end_note();
  }
  if (finished_code >= 0) code = finished_code;
  std::fflush(nullptr);
#ifdef KLOPF_LEAK_CHECK
  // Ends the process with the sanitizer's exit code when something leaked.
  // A finding may abort: that must end the process, not come back here
  // through the handler of a fatal signal.
  std::signal(SIGABRT, SIG_DFL);
  __lsan_do_leak_check();
#endif
  // Static objects are left alone: the device may still have threads running.
#ifdef __EMSCRIPTEN__
  // In the browser the program runs on a thread of its own. The runtime's
  // exit hands the end to the page's thread and unwinds this one; _exit would
  // wait there for the page to end the runtime and then run on past its end.
  klopf_web_exit(code & 0xFF);
#endif
  _exit(code & 0xFF);
}

void act_on_device_end() {
  Machine& m = machine();
  const int code = m.device_end_code;
  if (code < 0) return;
  m.device_end_code = -1;
  if (m.device_end_reason) std::fprintf(stderr, "%s\n", m.device_end_reason);
  // Also while the program is already ending: the device can give it no
  // more input, so the end carries on from here with the device's code.
  end_program(code);
}

void act_on_break() {
  act_on_device_end();
  Machine& m = machine();
  if (!m.break_requested.load() || ending) return;
  m.break_requested.store(false);
  m.keys.clear();
  output_text("^C");
  output_line_end();
  screen_changed();
  end_program(255);
}

void end_by_break_now() {
  machine().break_requested.store(true);
  act_on_break();
  // Already ending: that end goes on, without coming back here.
  end_program(ending_code);
}

}  // namespace platform
