#include "support/virtual_display.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "support/spawned_program.h"

namespace klopf_test {

bool VirtualDisplay::installed() { return !on_path("Xvfb").empty(); }

VirtualDisplay::VirtualDisplay(const std::string& screen_size) {
  if (!installed()) return;
  SpawnOptions options;
  // The server writes its display number to standard output when it is
  // ready.
  options.arguments = {"-displayfd", "1", "-screen", "0", screen_size + "x24", "-nolisten", "tcp"};
  server_ = std::make_unique<SpawnedProgram>(on_path("Xvfb"), options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server_->started() && std::chrono::steady_clock::now() < deadline) {
    const std::string output = server_->output();
    if (const std::size_t end = output.find('\n'); end != std::string::npos) {
      name_ = std::string(":").append(output, 0, end);
      return;
    }
    if (server_->wait(0)) return;  // it gave up
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

VirtualDisplay::~VirtualDisplay() {
  if (!server_) return;
  // Asked to end, the server removes its lock file and socket.
  server_->signal(SIGTERM);
  server_->wait(5);
}

}  // namespace klopf_test
