/*
 * Opens a pseudo-terminal pair, writes the test's input to the controlling side and gathers the
 * program's output from the same side into one growing transcript. Output is read only inside the
 * collecting calls, so a test has to keep calling them while the program draws. Both sides stay
 * open here until the object goes, which lets the settings be read even after the program has
 * ended.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <sys/ioctl.h>

namespace klopf_test {

PseudoTerminal::PseudoTerminal(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0) {
    controller_ = terminal_ = -1;
    return;
  }
  // The program must not inherit the controlling side across exec; only the terminal side is meant
  // for it.
  fcntl(controller_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
  if (controller_ >= 0) close(controller_);
  if (terminal_ >= 0) close(terminal_);
}

void PseudoTerminal::type(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the rest is offered again; an error drops what
    // remains.
    const ssize_t written = write(controller_, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PseudoTerminal::collect_for(int milliseconds) {
  pollfd readable{controller_, POLLIN, 0};
  // A timeout and a failed poll both leave the transcript as it is, so the read below does not
  // block on a silent program.
  if (poll(&readable, 1, milliseconds) <= 0) return;
  char buffer[4096];
  const ssize_t count = read(controller_, buffer, sizeof buffer);
  if (count > 0) transcript_.append(buffer, static_cast<std::size_t>(count));
}

bool PseudoTerminal::collect_until(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // Tested before the deadline, so a condition that already holds succeeds even with zero
    // seconds.
    if (done()) {
      // What is still on its way belongs to the transcript too.
      for (std::size_t before = ~std::size_t{0}; before != transcript_.size();) {
        before = transcript_.size();
        collect_for(20);
      }
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    collect_for(10);
  }
}

bool PseudoTerminal::collect_until_shown(std::string_view text, int seconds) {
  // Searches the whole transcript each time, so text split over two reads is still found, and so
  // is text from long ago.
  return collect_until([&] { return transcript_.find(text) != std::string::npos; }, seconds);
}

void PseudoTerminal::resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(controller_, TIOCSWINSZ, &size);
}

termios PseudoTerminal::settings() const {
  termios now{};
  tcgetattr(terminal_, &now);
  return now;
}

}  // namespace klopf_test
