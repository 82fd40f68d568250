// A program that leaks on purpose, for the test that shows the sanitizer
// build's leak check runs at every end, although the process ends through
// _exit: it forgets a block of 4242 bytes, then ends as its argument says.
//   klopf_leak_probe return|exit|break
#include <string_view>
#include <thread>

#include "platform/console.h"

namespace {

constexpr int planted_bytes = 4242;

// Made and forgotten on a thread of its own that then ends: no copy of the
// block's address can stay behind on the main thread's stack or in its
// registers, where the leak check would take it for a use.
// The leak is the point: clang-tidy is told so.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
void plant_leak() {
  std::thread([] {
    char* volatile planted = new char[planted_bytes];
    planted[0] = 1;
  }).join();
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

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
