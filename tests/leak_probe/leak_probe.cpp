// A program that leaks on purpose, for the test that shows the sanitizer
// build's leak check runs at every end, although the process ends through
// _exit: it forgets a block of 4242 bytes, then ends as its argument says.
//   klopf_leak_probe return|exit|break
#include <string_view>

#include "platform/console.h"

namespace {

constexpr int planted_bytes = 4242;

// Written through a volatile pointer, so that the allocation is not left out
// and no copy of its address stays behind.
char* volatile planted = nullptr;

[[gnu::noinline]] void plant_leak() {
  planted = new char[planted_bytes];
  planted[0] = 1;
  planted = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  start_platform(argc, argv);
  plant_leak();
  const std::string_view ending = argc > 1 ? argv[1] : "return";
  write_line("leaked");
  if (ending == "exit") exit_program(0);
  if (ending == "break") read_key();  // the script's break ends it here
  return 0;
}
