#include "support/virtual_clock_channel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "devices/virtual_clock.h"

namespace klopf_test {
namespace {

constexpr int poll_ms = 10;

bool take_word(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  return true;
}

bool take_number(std::string_view& text, std::uint64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool wait_on_socket(int fd, const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd readable{fd, POLLIN, 0};
    poll(&readable, 1, poll_ms);
  }
  return true;
}

}  // namespace

VirtualClockChannel::VirtualClockChannel() {
  int ends[2];
  // Close-on-exec both: only the program started with it keeps its end
  // (SpawnOptions::kept_fds).
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    ADD_FAILURE() << "no socket pair for the virtual clock";
    return;
  }
  test_end_ = ends[0];
  program_end_ = ends[1];
  waiter_ = [this](const std::function<bool()>& done, int seconds) { return wait_on_socket(test_end_, done, seconds); };
}

VirtualClockChannel::~VirtualClockChannel() {
  if (test_end_ >= 0) close(test_end_);
  if (program_end_ >= 0) close(program_end_);
}

std::pair<std::string, std::string> VirtualClockChannel::setting() const {
  return {platform::virtual_clock_variable, std::to_string(program_end_)};
}

void VirtualClockChannel::program_started() {
  if (program_end_ >= 0) close(program_end_);
  program_end_ = -1;
}

void VirtualClockChannel::hang_up() {
  if (test_end_ >= 0) close(test_end_);
  test_end_ = -1;
}

void VirtualClockChannel::send(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(test_end_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void VirtualClockChannel::take_answers() {
  for (;;) {
    char bytes[512];
    const ssize_t got = recv(test_end_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
    if (got <= 0) return;
    pending_.append(bytes, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
      const std::string line = pending_.substr(0, end);
      std::string_view rest = line;
      std::uint64_t ms = 0, keys = 0;
      if (!take_word(rest, "at ") || !take_number(rest, ms) || !take_word(rest, " ms, ") || !take_number(rest, keys) ||
          !take_word(rest, " keys") || !rest.empty()) {
        bad_answer_ = line;
        continue;
      }
      time_ms_ = ms;
      keys_ = keys;
      told_ = true;
    }
  }
}

bool VirtualClockChannel::wait_until(const std::function<bool()>& condition) {
  return waiter_(
             [&] {
               take_answers();
               return ended_ || condition();
             },
             answer_seconds) &&
         condition();
}

bool VirtualClockChannel::advance(std::uint64_t ms) {
  allowed_ms_ += ms;
  send("advance " + std::to_string(ms) + " ms\n");
  return wait_until([&] { return told_ && time_ms_ == allowed_ms_; });
}

bool VirtualClockChannel::wait_for_keys(std::uint64_t keys) {
  return wait_until([&] { return told_ && keys_ >= keys; });
}

std::string VirtualClockChannel::trouble() const {
  std::string said =
      told_ ? "the program last said: at " + std::to_string(time_ms_) + " ms, " + std::to_string(keys_) + " keys"
            : "the program said nothing";
  if (ended_) said += "; it has ended";
  if (!bad_answer_.empty()) said += "; it said \"" + bad_answer_ + "\"";
  return said + " (the test allowed " + std::to_string(allowed_ms_) + " ms)";
}

}  // namespace klopf_test
