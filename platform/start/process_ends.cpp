#include "start/process_ends.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "console/exit_handlers.h"
#include "machine/machine.h"
#include "machine/program_identity.h"
#include "start/standard_streams.h"

namespace platform {
namespace {

constexpr int fatal_exit_code = 3;

volatile sig_atomic_t fatal_signal_seen = 0;
bool terminating = false;
// Fatal signals are handled here, so that a stack overflow can be reported too.
char alternate_stack[64 * 1024];

struct FatalSignal {
  int number;
  const char* name;
};
constexpr FatalSignal fatal_signals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"}, {SIGSYS, "SIGSYS"},
};
// Every signal whose default would end the process without a word, and that
// is no fault of the program: a request from outside to end (kill, a timer
// or a resource limit the program never set up). Each is a break, so the
// exit handlers run and the device gives back what it took.
// SIGXFSZ is none of these: a file grown past the size limit is a failed
// write (EFBIG), which the writer reports, not a reason to end the run.
constexpr int break_signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                 SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT};

// Only async-signal-safe calls: a signal handler writes with it.
void write_error(const char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void on_break_signal(int) { raise_break(); }

void on_fatal_signal(int number) {
  // A second fault while ending (in an exit handler, say) ends at once.
  if (fatal_signal_seen) _exit(fatal_exit_code);
  fatal_signal_seen = 1;
  const char* name = "a fatal signal";
  for (const FatalSignal& fatal : fatal_signals) {
    if (fatal.number == number) name = fatal.name;
  }
  write_error(program_name());
  write_error(": ended by ");
  write_error(name);
  write_error("\n");
  end_program(fatal_exit_code);
}

void on_terminate() {
  if (terminating) _exit(fatal_exit_code);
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
  std::fprintf(stderr, "%s: ended by an uncaught exception: %s\n", program_name(), what.c_str());
  end_program(fatal_exit_code);
}

#ifndef __EMSCRIPTEN__
// Returning from main, or exit() called directly: the handlers run and the
// device finishes with the same code.
void on_process_exit(int status, void*) { end_program(status); }
#endif

void install_signal_handlers() {
  open_break_wake_up();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call that blocks (an open, a read, a write) returns
  // with EINTR at a break, so that nothing outlives it; the platform's own
  // waits look at the break flag when they do.
  action.sa_flags = 0;
  action.sa_handler = on_break_signal;
  for (int number : break_signals) sigaction(number, &action, nullptr);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaction(number, &action, nullptr);
  // A reader that went away (`klopfwerk | head`) makes writes fail; that is
  // no reason to lose the program's end and its exit code.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  action.sa_flags = SA_ONSTACK;
  action.sa_handler = on_fatal_signal;
  for (const FatalSignal& fatal : fatal_signals) sigaction(fatal.number, &action, nullptr);
}

}  // namespace

void install_process_end_hooks() {
  // Already done before the program's static objects were made; called here
  // too, so that the step is always linked in.
  open_standard_streams();
  install_signal_handlers();
  std::set_terminate(on_terminate);
  machine().end_at_once = end_by_break_now;
#ifndef __EMSCRIPTEN__
  // Registered last, so that it runs before anything registered earlier at exit.
  // In the browser exit() ends on the page's thread, where the program's
  // handlers cannot run: the programs end through exit_program there.
  on_exit(on_process_exit, nullptr);
#endif
}

}  // namespace platform
