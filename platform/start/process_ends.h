#pragma once
// Every way the process can end goes through the platform's end (exit
// handlers, then the device's finish): SIGINT, SIGTERM, SIGHUP and every
// other signal whose default ends the process (SIGQUIT, SIGUSR1, SIGALRM,
// SIGXCPU, ...) raise the break; a fatal signal (a fault: SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGSYS) or an uncaught exception ends with exit
// code 3 and a message on standard error; a return from main or a direct
// exit() ends with its own code. SIGPIPE and SIGXFSZ are ignored: a write
// to an output whose reader has gone, or past the file size limit, fails
// instead (EPIPE, EFBIG).
namespace platform {

// Call once, before the device is opened: an end that comes while it
// opens finishes it all the same. Makes sure descriptors 0-2 are open first.
void install_process_end_hooks();

}  // namespace platform
