#pragma once
// One file of a record directory, written so that nothing is lost unnoticed:
// it is made anew (a link or file already of that name is replaced, never
// written through), and every write, flush and close is checked. The first
// failure is kept, naming the file and the reason.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Removes whatever has the name (a file or a link, not a directory) and
  // creates a new empty file there. False when that fails.
  bool create(const std::filesystem::path& file);
  // False once anything has failed; later writes are dropped.
  bool write(std::string_view bytes);
  // Hands what was written to the file system; false once anything failed.
  bool flush();
  // Flushes and closes; false when that or anything before it failed.
  bool close();

  bool is_open() const { return file_ != nullptr; }
  bool failed() const { return !failure_.empty(); }
  // "PATH: reason" of the first failure; empty while none.
  const std::string& failure() const { return failure_; }
  // The reason alone.
  const std::string& reason() const { return reason_; }

 private:
  void fail(int error_number);

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::string failure_;
  std::string reason_;
};

// Writes `bytes` as the whole content of `file`, made anew as above. False
// with "PATH: reason" in `failure`.
bool write_record_file(const std::filesystem::path& file, std::string_view bytes, std::string* failure);

}  // namespace platform
