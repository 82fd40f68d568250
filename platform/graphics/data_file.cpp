#include "graphics/data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "machine/file_descriptor.h"

namespace platform {
namespace {

bool is_regular(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

DataFileStatus read_file(const std::string& path, std::size_t max_size, std::vector<std::uint8_t>& bytes) {
  // Opened without waiting, so that a fifo is not waited on before it is
  // seen to be no regular file.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd() < 0) return is_regular(path) ? DataFileStatus::unreadable : DataFileStatus::not_found;
  struct stat info;
  if (::fstat(file.fd(), &info) != 0) return DataFileStatus::unreadable;
  if (!S_ISREG(info.st_mode)) return DataFileStatus::not_found;
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_size) return DataFileStatus::too_large;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t got = ::read(file.fd(), bytes.data() + total, bytes.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return DataFileStatus::unreadable;  // an error, or a file that shrank
    total += static_cast<std::size_t>(got);
  }
  // A file that grew while being read is not the file whose size was taken.
  std::uint8_t extra;
  if (::read(file.fd(), &extra, 1) > 0) return DataFileStatus::unreadable;
  return DataFileStatus::ok;
}

}  // namespace

DataFileStatus read_data_file(std::string_view name, std::string_view first_directory, std::size_t max_size,
                              std::vector<std::uint8_t>& bytes) {
  if (!first_directory.empty()) {
    std::string path(first_directory);
    if (path.back() != '/') path += '/';
    path += name;
    const DataFileStatus status = read_file(path, max_size, bytes);
    if (status != DataFileStatus::not_found) return status;
  }
  return read_file(std::string(name), max_size, bytes);
}

}  // namespace platform
