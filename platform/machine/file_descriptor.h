#pragma once
// An open file descriptor that closes itself when it goes out of scope, so
// that no way out of a function leaves it open.
#include <unistd.h>

namespace platform {

class FileDescriptor {
 public:
  // Takes `fd` over; a negative one is none.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace platform
