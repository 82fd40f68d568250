// Two system calls the platform makes that the browser's C library lacks.
// Neither matters in a browser: timers there have no slack to tighten, and a
// fault ends the WebAssembly program without a signal to catch on a stack of
// its own. Both report that they did nothing, as the kernel would.
#include <errno.h>
#include <signal.h>

extern "C" int prctl(int, ...) {
  errno = EINVAL;
  return -1;
}

extern "C" int sigaltstack(const stack_t*, stack_t*) {
  errno = ENOSYS;
  return -1;
}
