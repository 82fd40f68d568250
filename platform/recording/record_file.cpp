#include "recording/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

RecordFile::~RecordFile() {
  if (file_) std::fclose(file_);
}

void RecordFile::fail(int error_number) {
  if (!failure_.empty()) return;
  reason_ = std::strerror(error_number);
  failure_ = path_.string() + ": " + reason_;
}

bool RecordFile::create(const std::filesystem::path& file) {
  path_ = file;
  // A link named like a record would otherwise have its target truncated.
  if (unlink(file.c_str()) != 0 && errno != ENOENT) {
    fail(errno);
    return false;
  }
  // O_EXCL: should anything appear under the name meanwhile, it is not used.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    fail(errno);
    return false;
  }
  file_ = fdopen(fd, "w");
  if (!file_) {
    fail(errno);
    ::close(fd);
    return false;
  }
  return true;
}

bool RecordFile::write(std::string_view bytes) {
  if (!file_ || failed()) return false;
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    fail(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool RecordFile::flush() {
  if (!file_ || failed()) return false;
  errno = 0;
  if (std::fflush(file_) != 0) fail(errno ? errno : EIO);
  return !failed();
}

bool RecordFile::close() {
  if (!file_) return !failed();
  errno = 0;
  if (std::fflush(file_) != 0) fail(errno ? errno : EIO);
  // Errors of a delayed write can still come with the close.
  if (std::fclose(file_) != 0) fail(errno ? errno : EIO);
  file_ = nullptr;
  return !failed();
}

bool write_record_file(const std::filesystem::path& file, std::string_view bytes, std::string* failure) {
  RecordFile out;
  const bool written = out.create(file) && out.write(bytes) && out.close();
  if (!written && failure) *failure = out.failure();
  return written;
}

}  // namespace platform
