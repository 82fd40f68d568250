#include "recording/call_trace.h"

#include <charconv>
#include <cstdint>

#include "machine/cp437.h"
#include "machine/device.h"
#include "machine/machine.h"

namespace platform {
namespace {

// Calls nest only a few deep (an exit handler drawing while read_key ends the
// program); lines beyond this depth are still recorded, just not on an end.
constexpr std::size_t max_open_lines = 16;
TraceLine* open_lines[max_open_lines];
std::size_t open_line_count = 0;

}  // namespace

TraceLine::TraceLine(std::string_view name) : active_(machine().recorder != nullptr) {
  if (!active_) return;
  Device* device = machine().device;
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, device ? device->elapsed_ms() : 0).ptr;
  put({digits, static_cast<std::size_t>(end - digits)});
  // Marks where the digits end, so that hand_on can swap the time and keep everything from the
  // space onwards.
  stamp_length_ = length_;
  put(" ");
  put(name);
  if (open_line_count < max_open_lines) open_lines[open_line_count++] = this;
}

TraceLine::~TraceLine() {
  if (!active_) return;
  // Searched from the newest, as nested calls end innermost first. A line that found the list full
  // is not in it, and nothing is removed.
  for (std::size_t i = open_line_count; i-- > 0;) {
    if (open_lines[i] == this) {
      for (std::size_t j = i; j + 1 < open_line_count; ++j) open_lines[j] = open_lines[j + 1];
      --open_line_count;
      break;
    }
  }
  if (CallRecorder* recorder = machine().recorder) hand_on(*recorder);
}

void TraceLine::hand_on(CallRecorder& recorder) {
  if (!stamp_at_return_) {
    recorder.record({buffer_, length_});
    return;
  }
  Device* device = machine().device;
  // The new time can have more digits than the old one, hence the extra room: "950 read_key"
  // handed on at 1200 ms becomes "1200 read_key".
  char line[sizeof buffer_ + 24];
  auto end = std::to_chars(line, line + 24, device ? device->elapsed_ms() : 0).ptr;
  std::size_t n = static_cast<std::size_t>(end - line);
  for (std::size_t i = stamp_length_; i < length_; ++i) line[n++] = buffer_[i];
  recorder.record({line, n});
}

void TraceLine::record_unfinished() {
  CallRecorder* recorder = machine().recorder;
  for (std::size_t i = 0; i < open_line_count; ++i) {
    TraceLine* line = open_lines[i];
    // Keeps the destructor from recording the line a second time, should it still run.
    line->active_ = false;
    if (recorder) line->hand_on(*recorder);
  }
  open_line_count = 0;
}

TraceLine& TraceLine::arg(long long number) {
  if (!active_) return *this;
  // The leading space is part of the array, so separator and number go in with one put; 24 bytes
  // hold any 64-bit number with its sign.
  char digits[24] = {' '};
  auto end = std::to_chars(digits + 1, digits + sizeof digits, number).ptr;
  put({digits, static_cast<std::size_t>(end - digits)});
  return *this;
}

TraceLine& TraceLine::text(std::string_view cp437) {
  if (!active_) return *this;
  put(" \"");
  for (char byte : cp437) {
    auto code = static_cast<std::uint8_t>(byte);
    // Control codes are escaped so that one call stays one line.
    static constexpr char hex[] = "0123456789abcdef";
    char out[4];
    std::size_t n = 0;
    switch (code) {
      case '"': out[0] = '\\', out[1] = '"', n = 2; break;
      case '\\': out[0] = '\\', out[1] = '\\', n = 2; break;
      case '\n': out[0] = '\\', out[1] = 'n', n = 2; break;
      case '\r': out[0] = '\\', out[1] = 'r', n = 2; break;
      case '\t': out[0] = '\\', out[1] = 't', n = 2; break;
      default:
        if (code < 32) {
          out[0] = '\\', out[1] = 'x', out[2] = hex[code >> 4], out[3] = hex[code & 15], n = 4;
        } else {
          n = encode_utf8(cp437_to_unicode[code], out);
        }
    }
    put({out, n});
  }
  put("\"");
  return *this;
}

TraceLine& TraceLine::word(std::string_view word) {
  if (!active_) return *this;
  put(" ");
  put(word);
  return *this;
}

TraceLine& TraceLine::stamped_at_return() {
  stamp_at_return_ = true;
  return *this;
}

TraceLine& TraceLine::result() {
  if (!active_) return *this;
  put(" =>");
  return *this;
}

void TraceLine::put(std::string_view s) {
  // A line that would overflow is cut; it stays one line.
  std::size_t room = sizeof buffer_ - length_;
  std::size_t n = s.size() < room ? s.size() : room;
  for (std::size_t i = 0; i < n; ++i) buffer_[length_ + i] = s[i];
  length_ += n;
}

}  // namespace platform
