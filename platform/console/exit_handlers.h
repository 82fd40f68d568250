#pragma once
// The end of the program: the chain of exit handlers, the device's finish and
// the exit code. Every kind of end (exit_program, a break, the return from
// main, a fatal error, a device that runs out of input) comes through here.
#include "platform/pc_types.h"

namespace platform {

ExitHandler installed_exit_handler();
void install_exit_handler(ExitHandler handler);

// True once the program has begun to end; a break is then no longer acted on.
bool program_ending();

// Runs the exit handlers (newest first, while one is installed), finishes the
// device once and ends the process with `code`. May be called again from an
// exit handler: the inner call carries on with the remaining handlers. In a
// build with AddressSanitizer, memory leaked by then fails the process.
[[noreturn]] void end_program(int code);

// `note` is called at every end, after the device has finished: for words on
// standard error that must come after the program's own last screen.
void set_end_note(void (*note)());

// Acts on a device that cannot go on (end_by_device), then on a pending
// break: drops waiting keys, writes "^C" and a line end and ends the program
// with code 255. Does nothing without a break, or while the program is
// already ending.
void act_on_break();

// A break that cannot wait for the program's next look (the window system
// has gone): acted on at once, from wherever the program is. When the
// program is already ending, that end goes on with its code. Never returns.
[[noreturn]] void end_by_break_now();

}  // namespace platform
