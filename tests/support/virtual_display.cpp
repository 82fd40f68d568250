#include "tests/support/virtual_display.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/spawned_program.h"

namespace klopf_test {
namespace {

std::string path_of(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
  }
  return {};
}

}  // namespace

bool VirtualDisplay::installed() { return !path_of("Xvfb").empty(); }

VirtualDisplay::VirtualDisplay() {
  if (!installed()) return;
  SpawnOptions options;
  // The server writes its display number to standard output when it is ready.
  options.arguments = {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
  server_ = std::make_unique<SpawnedProgram>(path_of("Xvfb"), options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server_->started() && std::chrono::steady_clock::now() < deadline) {
    const std::string output = server_->output();
    if (output.find('\n') != std::string::npos) {
      name_ = ":" + output.substr(0, output.find('\n'));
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
