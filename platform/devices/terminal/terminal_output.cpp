#include "devices/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

long long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct Deadline {
  long long end;
};

bool before_deadline(void* context) { return now_ms() < static_cast<Deadline*>(context)->end; }

}  // namespace

bool TerminalOutput::open(int fd) {
  if (isatty(fd) != 1) return false;
  // A file of our own on the same terminal: its non-blocking mode stays ours.
  char name[256];
  if (ttyname_r(fd, name, sizeof name) == 0) fd_ = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) return true;
  return open_shared(fd);
}

bool TerminalOutput::open_shared(int fd) {
  if (isatty(fd) != 1) return false;
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  shared_ = fd_ >= 0;
  return fd_ >= 0;
}

namespace {

// The shared file non-blocking while it is written; its flags as they were after.
class NonBlockingWhile {
 public:
  NonBlockingWhile(int fd, bool shared) : fd_(shared ? fd : -1), flags_(shared ? fcntl(fd, F_GETFL) : -1) {
    if (fd_ >= 0 && flags_ >= 0 && !(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  ~NonBlockingWhile() {
    if (fd_ >= 0 && flags_ >= 0) fcntl(fd_, F_SETFL, flags_);
  }
  NonBlockingWhile(const NonBlockingWhile&) = delete;
  NonBlockingWhile& operator=(const NonBlockingWhile&) = delete;

 private:
  int fd_;
  int flags_;
};

}  // namespace

bool TerminalOutput::write(std::string_view data, KeepWaiting keep_waiting, void* context) {
  if (fd_ < 0) return false;
  const NonBlockingWhile non_blocking(fd_, shared_);
  const std::size_t whole = data.size();
  while (!data.empty()) {
    const ssize_t written = ::write(fd_, data.data(), data.size());
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{fd_, POLLOUT, 0};
      poll(&room, 1, output_wait_slice_ms);
      if (keep_waiting(context)) continue;
    }
    if (data.size() != whole) cut_off_ = true;
    return false;
  }
  return true;
}

bool TerminalOutput::write_within(std::string_view data, int milliseconds) {
  Deadline deadline{now_ms() + milliseconds};
  if (wait_limit_ms_ >= 0 && wait_limit_ms_ < deadline.end) deadline.end = wait_limit_ms_;
  return write(data, before_deadline, &deadline);
}

void TerminalOutput::limit_waits(int milliseconds) { wait_limit_ms_ = now_ms() + milliseconds; }

}  // namespace platform
