// Start-up of the platform: the command line, the device and the adapter
// from the environment, and the hooks that make every end of the program run
// the exit handlers and finish the device.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/adapters.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/devices/device_factories.h"
#include "platform/exit_handlers.h"
#include "platform/machine.h"

namespace {

using DeviceOpener = std::unique_ptr<platform::Device> (*)(std::string* why_not);

struct DisplayChoice {
  std::string_view name;
  DeviceOpener open;
  std::int16_t default_adapter;  // driver number; 0 is none
};

#ifdef __EMSCRIPTEN__
// Built for the browser, the program has one display: its web page.
constexpr DisplayChoice display_choices[] = {
    {"web", platform::open_web_device, 9},
};
constexpr std::string_view accepted_display_names = "web";
#else
constexpr DisplayChoice display_choices[] = {
    {"window", platform::open_window_device, 9},
    {"terminal", platform::open_terminal_device, 0},
    {"headless", platform::open_headless_device, 9},
};
constexpr std::string_view accepted_display_names = "window, terminal, headless";
#endif

char program_name[64] = "program";
std::atomic<bool>* break_flag = nullptr;
volatile sig_atomic_t fatal_signal_seen = 0;
bool terminating = false;
char alternate_stack[64 * 1024];

void write_error(const char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0) {
    ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

[[noreturn]] void refuse_setting(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_name, message.c_str());
  std::exit(2);
}

void on_break_signal(int) {
  if (break_flag) break_flag->store(true);
}

struct FatalSignal {
  int number;
  const char* name;
};
constexpr FatalSignal fatal_signals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"}, {SIGSYS, "SIGSYS"},
};

void on_fatal_signal(int number) {
  // A second fault while ending (in an exit handler, say) ends at once.
  if (fatal_signal_seen) _exit(3);
  fatal_signal_seen = 1;
  const char* name = "a fatal signal";
  for (const FatalSignal& fatal : fatal_signals) {
    if (fatal.number == number) name = fatal.name;
  }
  write_error(program_name);
  write_error(": ended by ");
  write_error(name);
  write_error("\n");
  platform::end_program(3);
}

void on_terminate() {
  if (terminating) _exit(3);
  terminating = true;
  std::string what = "unknown exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  } else {
    what = "terminate called";
  }
  std::fprintf(stderr, "%s: ended by an uncaught exception: %s\n", program_name, what.c_str());
  platform::end_program(3);
}

#ifndef __EMSCRIPTEN__
// Returning from main, or exit() called directly: the handlers run and the
// device finishes with the same code.
void on_process_exit(int status, void*) { platform::end_program(status); }
#endif

void install_signal_handlers() {
  break_flag = &platform::machine().break_requested;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = on_break_signal;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);

  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  action.sa_flags = SA_ONSTACK;
  action.sa_handler = on_fatal_signal;
  for (const FatalSignal& fatal : fatal_signals) sigaction(fatal.number, &action, nullptr);
}

const DisplayChoice* display_named(std::string_view name) {
  for (const DisplayChoice& choice : display_choices) {
    if (choice.name == name) return &choice;
  }
  return nullptr;
}

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

void start_platform(int argc, char** argv) {
  static bool started = false;
  if (started) return;
  started = true;

  if (argc > 0 && argv[0]) {
    const char* slash = std::strrchr(argv[0], '/');
    std::snprintf(program_name, sizeof program_name, "%s", slash ? slash + 1 : argv[0]);
  }
  platform::set_command_line(argc, argv);
  platform::Machine& machine = platform::machine();

  std::string_view display = environment("KLOPF_DISPLAY");
  std::string_view adapter = environment("KLOPF_ADAPTER");
  std::optional<std::int16_t> adapter_driver;
  if (!adapter.empty()) {
    adapter_driver = platform::adapter_from_name(adapter);
    if (!adapter_driver) {
      refuse_setting("KLOPF_ADAPTER=" + std::string(adapter) + " is not an adapter; accepted: " +
                     std::string(platform::accepted_adapter_names()));
    }
  }

  std::unique_ptr<platform::Device> device;
  const DisplayChoice* chosen = nullptr;
  // A build with a single display uses it unasked.
  if (display.empty() && std::size(display_choices) == 1) display = display_choices[0].name;
  if (display.empty()) {
    // No choice made: a window where one can be opened, else the terminal.
    std::string why_not_window, why_not_terminal;
    chosen = display_named("window");
    device = chosen->open(&why_not_window);
    if (!device) {
      chosen = display_named("terminal");
      device = chosen->open(&why_not_terminal);
    }
    if (!device) {
      refuse_setting("no display can be used: window: " + why_not_window +
                     "; terminal: " + why_not_terminal);
    }
  } else {
    chosen = display_named(display);
    if (!chosen) {
      refuse_setting("KLOPF_DISPLAY=" + std::string(display) + " is not a display; accepted: " +
                     std::string(accepted_display_names));
    }
    std::string why_not;
    device = chosen->open(&why_not);
    if (!device) refuse_setting("the " + std::string(chosen->name) + " display cannot be used: " + why_not);
  }

  machine.adapter = adapter_driver.value_or(chosen->default_adapter);
  // The device lives to the very end of the process, after the exit handlers.
  machine.device = device.release();

  install_signal_handlers();
  std::set_terminate(on_terminate);
#ifndef __EMSCRIPTEN__
  // Registered last, so that it runs before anything registered earlier at exit.
  // In the browser exit() hands the end to the page's thread, where the
  // program's handlers cannot run; the programs end through exit_program.
  on_exit(on_process_exit, nullptr);
#endif
}
