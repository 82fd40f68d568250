#pragma once
// Writing to the terminal so that it can never hold the program for good: a
// terminal whose reader has stopped reading (a stopped ssh, a paused
// terminal) would otherwise block a write, and the program with it, past
// every break and signal. The terminal is written through an open file of
// its own in non-blocking mode (the shell's is left as it was); a write that
// finds no room waits in short slices and asks between them whether to go on.
// A terminal without a name to open is written through the shell's own file,
// non-blocking only while a write lasts: the programs after us find it as it
// was, whichever way we end (short of being killed in the middle of a write).
#include <cstddef>
#include <string_view>

namespace platform {

class TerminalOutput {
 public:
  // Opens the terminal that `fd` shows (standard output). False when `fd`
  // is no terminal.
  bool open(int fd);
  // Writes through `fd` itself (what open() falls back to when the terminal
  // has no name to open).
  bool open_shared(int fd);
  bool opened() const { return fd_ >= 0; }

  // What a write does while the terminal takes nothing: `keep_waiting` is
  // asked after each slice of waiting (it may read input meanwhile); the
  // write is cut short when it says no. Async-signal-safe when it is.
  using KeepWaiting = bool (*)(void* context);
  // Writes all of `data`: true when all of it went out, false when it was
  // cut short or the terminal failed (the rest is dropped).
  bool write(std::string_view data, KeepWaiting keep_waiting, void* context);
  // Writes `data` waiting at most `milliseconds` in all for room: for the
  // last words of a program that is ending. Async-signal-safe.
  bool write_within(std::string_view data, int milliseconds);
  // From now on, writes wait for room at most `milliseconds` from now in
  // all: the whole end of a program (the terminal given back, its last
  // words) then fits that, however many writes it takes. Async-signal-safe.
  void limit_waits(int milliseconds);

  // True once a write was cut off in the middle: the terminal may be inside
  // an image's string, which the next write must end first.
  bool cut_off() const { return cut_off_; }
  void clear_cut_off() { cut_off_ = false; }

 private:
  int fd_ = -1;
  bool shared_ = false;  // the shell's file: its status flags are given back after each write
  bool cut_off_ = false;
  long long wait_limit_ms_ = -1;  // a monotonic time in ms; -1: none
};

// A slice of waiting for room in the terminal: a break is seen this soon.
inline constexpr int output_wait_slice_ms = 20;

}  // namespace platform
