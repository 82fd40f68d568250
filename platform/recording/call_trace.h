#pragma once
// Records the calls a program makes to the platform, one line each:
// "MS name arg arg => result". Only a device that records sets a recorder;
// otherwise building a line costs one test.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

class CallRecorder {
 public:
  virtual ~CallRecorder() = default;
  virtual void record(std::string_view line) = 0;
};

class TraceLine {
 public:
  explicit TraceLine(std::string_view name);
  ~TraceLine();  // hands the line to the recorder
  TraceLine(const TraceLine&) = delete;
  TraceLine& operator=(const TraceLine&) = delete;

  TraceLine& arg(long long number);
  // A code page 437 text, written in double quotes as UTF-8.
  TraceLine& text(std::string_view cp437);
  // A bare word such as false or true.
  TraceLine& word(std::string_view word);
  // Starts the result part (" =>"); further args belong to it.
  TraceLine& result();
  // For a call that waits for input: the line is stamped with the time at
  // which the call returns (or is cut short by the end), not when it began.
  TraceLine& stamped_at_return();

  // Hands on the lines of calls that are still running because the program
  // ends inside them (a break in read_key, say), each once, oldest first.
  static void record_unfinished();

 private:
  void put(std::string_view s);
  // Hands the line to the recorder, stamped anew if asked.
  void hand_on(CallRecorder& recorder);
  bool active_;
  bool stamp_at_return_ = false;
  std::size_t stamp_length_ = 0;  // the digits of the time at the start of the line
  std::size_t length_ = 0;
  char buffer_[1400];
};

}  // namespace platform
