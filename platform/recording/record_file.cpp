#include "recording/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Names tried for a file's temporary twin before giving up.
constexpr int temporary_name_tries = 100;

// ".NAME.PID-N.part" beside the file: hidden, this process's own, and
// never the name of a record.
std::filesystem::path temporary_name(const std::filesystem::path& file, int attempt) {
  static unsigned counter = 0;
  std::string hidden(1, '.');
  hidden += file.filename().string();
  hidden += '.';
  hidden += std::to_string(getpid());
  hidden += '-';
  hidden += std::to_string(counter++);
  if (attempt > 0) {
    hidden += '-';
    hidden += std::to_string(attempt);
  }
  hidden += ".part";
  std::filesystem::path name = file;
  name.replace_filename(hidden);
  return name;
}

}  // namespace

RecordFile::~RecordFile() { discard(); }

void RecordFile::fail(int error_number) {
  if (!failure_.empty()) return;
  reason_ = std::strerror(error_number);
  failure_ = path_.string() + ": " + reason_;
}

void RecordFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool RecordFile::create(const std::filesystem::path& file) { return begin(file, false); }

bool RecordFile::create_in_place(const std::filesystem::path& file) { return begin(file, true); }

bool RecordFile::begin(const std::filesystem::path& file, bool in_place) {
  discard();
  path_ = file;
  failure_.clear();
  reason_.clear();
  // What had the name would pass for this record; a link named like a
  // record would otherwise have its target written.
  if (unlink(file.c_str()) != 0 && errno != ENOENT) {
    fail(errno);
    return false;
  }
  // O_EXCL: a name taken meanwhile (a link put there, say) is not used.
  constexpr int new_file = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = -1;
  if (in_place) fd = open(file.c_str(), new_file, 0666);
  for (int attempt = 0; !in_place && fd < 0 && attempt < temporary_name_tries; ++attempt) {
    temporary_ = temporary_name(file, attempt);
    fd = open(temporary_.c_str(), new_file, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    fail(errno);
    temporary_.clear();
    return false;
  }
  file_ = fdopen(fd, "w");
  if (!file_) {
    fail(errno);
    ::close(fd);
    discard();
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
  if (!file_) {
    discard();
    return !failed();
  }
  errno = 0;
  if (std::fflush(file_) != 0) fail(errno ? errno : EIO);
  // Errors of a delayed write can still come with the close.
  if (std::fclose(file_) != 0) fail(errno ? errno : EIO);
  file_ = nullptr;
  if (!failed() && !temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) fail(errno);
  if (!failed()) temporary_.clear();
  discard();
  return !failed();
}

bool write_record_file(const std::filesystem::path& file, std::string_view bytes, std::string* failure) {
  RecordFile out;
  const bool written = out.create(file) && out.write(bytes) && out.close();
  if (!written && failure) *failure = out.failure();
  return written;
}

}  // namespace platform
