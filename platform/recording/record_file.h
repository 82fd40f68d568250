#pragma once
// One file of a record directory, written so that nothing is lost unnoticed
// and nothing cut is left under its name: whatever had the name before (a
// file or a link, never written through) is removed at once, the content
// goes to a new file of a temporary name beside it, and that file takes the
// name only when it is closed whole. Every write, flush and close is
// checked; a failure removes the temporary file, so the name then holds
// nothing. The first failure is kept, naming the file and the reason.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class RecordFile {
 public:
  RecordFile() = default;
  // Not closed: the temporary file is removed, the name stays free.
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Removes whatever has the name (a file or a link, not a directory) and
  // begins a new file for it. False when that fails.
  bool create(const std::filesystem::path& file);
  // The same, but the file is written under its name from the start, so
  // that it can be followed while it grows (a transcript): what is under
  // the name is then whole up to its last flush.
  bool create_in_place(const std::filesystem::path& file);
  // False once anything has failed; later writes are dropped.
  bool write(std::string_view bytes);
  // Hands what was written to the file system; false once anything failed.
  bool flush();
  // Flushes, closes and gives the file its name; false when that or
  // anything before it failed (the name then holds nothing).
  bool close();

  bool is_open() const { return file_ != nullptr; }
  bool failed() const { return !failure_.empty(); }
  // "PATH: reason" of the first failure; empty while none.
  const std::string& failure() const { return failure_; }
  // The reason alone.
  const std::string& reason() const { return reason_; }

 private:
  void fail(int error_number);
  void discard();
  bool begin(const std::filesystem::path& file, bool in_place);

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  std::string failure_;
  std::string reason_;
};

// Writes `bytes` as the whole content of `file`, made anew as above. False
// with "PATH: reason" in `failure`.
bool write_record_file(const std::filesystem::path& file, std::string_view bytes, std::string* failure);

}  // namespace platform
