#include "devices/virtual_clock.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>

#include "machine/printable_text.h"

namespace platform {
namespace {

constexpr std::string_view advance_word = "advance ";
constexpr std::string_view milliseconds_word = " ms";
// One line moves the clock at most this far: more is a test's mistake
// (a number that means something else), not a wait anyone means.
constexpr std::uint64_t longest_advance_ms = 24ull * 60 * 60 * 1000;
constexpr std::uint64_t noon_ms = 12ull * 60 * 60 * 1000;
constexpr std::uint64_t ms_per_day = 24ull * 60 * 60 * 1000;
// A line longer than this is no command, whatever follows.
constexpr std::size_t longest_line = 64;

std::optional<std::uint64_t> advance_of(std::string_view line) {
  if (!line.starts_with(advance_word) || !line.ends_with(milliseconds_word)) return std::nullopt;
  const std::string_view number =
      line.substr(advance_word.size(), line.size() - advance_word.size() - milliseconds_word.size());
  std::uint64_t ms = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), ms);
  if (number.empty() || error != std::errc() || end != number.data() + number.size() || ms > longest_advance_ms) {
    return std::nullopt;
  }
  return ms;
}

std::uint64_t ms_of(RealClock::time_point at) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

}  // namespace

std::optional<VirtualClock> VirtualClock::from_environment(std::string* why_not) {
  const char* value = std::getenv(virtual_clock_variable);
  if (!value) return std::nullopt;
  const std::string_view text = value;
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  struct stat status {};
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || fd < 0 || fstat(fd, &status) != 0 ||
      !S_ISSOCK(status.st_mode)) {
    if (why_not) {
      *why_not =
          std::string(virtual_clock_variable) + "=" + printable_text(text) + " is not an open socket's descriptor";
    }
    return std::nullopt;
  }
  return VirtualClock(fd);
}

bool VirtualClock::fail(const std::string& why) {
  if (fault_.empty()) fault_ = "virtual clock: " + why;
  return false;
}

bool VirtualClock::take_lines() {
  if (!fault_.empty()) return false;
  for (;;) {
    char bytes[256];
    const ssize_t got = recv(channel_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0) return fail(std::string("the channel cannot be read: ") + std::strerror(errno));
    if (got == 0) return fail("the test closed the channel");
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] != '\n') {
        if (pending_.size() == longest_line)
          return fail("a line longer than " + std::to_string(longest_line) + " bytes");
        pending_ += bytes[i];
        continue;
      }
      const std::optional<std::uint64_t> ms = advance_of(pending_);
      if (!ms) {
        // Appended, not joined with +: GCC's Release build takes a join
        // onto a literal for an overlapping copy.
        std::string why = "\"";
        why.append(printable_text(pending_)).append("\" is not \"advance N ms\" (N at most ");
        why.append(std::to_string(longest_advance_ms)).append(")");
        return fail(why);
      }
      allowed_ += std::chrono::milliseconds(*ms);
      pending_.clear();
    }
  }
}

bool VirtualClock::move_to(RealClock::time_point deadline) {
  now_ = std::max(now_, std::min(deadline, allowed_));
  return now_ >= deadline;
}

void VirtualClock::tell_waiting(std::uint64_t keys) {
  if (told_ && told_time_ == now_ && told_keys_ == keys) return;
  told_ = true;
  told_time_ = now_;
  told_keys_ = keys;
  const std::string line = "at " + std::to_string(ms_of(now_)) + " ms, " + std::to_string(keys) + " keys\n";
  // A test that reads no answers must not hold the program: a full channel
  // drops the answer.
  [[maybe_unused]] const ssize_t sent = send(channel_, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

ClockTime VirtualClock::time_of_day() const {
  const std::uint64_t ms = (noon_ms + ms_of(now_)) % ms_per_day;
  constexpr std::uint64_t ms_per_hour = 3'600'000, ms_per_minute = 60'000, ms_per_second = 1000, ms_per_hundredth = 10;
  return {static_cast<std::uint16_t>(ms / ms_per_hour), static_cast<std::uint16_t>(ms / ms_per_minute % 60),
          static_cast<std::uint16_t>(ms / ms_per_second % 60), static_cast<std::uint16_t>(ms / ms_per_hundredth % 100)};
}

}  // namespace platform
