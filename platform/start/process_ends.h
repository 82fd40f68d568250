#pragma once
// Every way the process can end goes through the platform's end (exit
// handlers, then the device's finish): SIGINT, SIGTERM and SIGHUP raise the
// break; a fatal signal or an uncaught exception ends with exit code 3 and a
// message on standard error; a return from main or a direct exit() ends with
// its own code.
namespace platform {

// Call once, before the device is opened: an end that comes while it
// opens finishes it all the same.
void install_process_end_hooks();

}  // namespace platform
