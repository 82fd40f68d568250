#pragma once
// Turns the bytes a terminal sends into PC key codes: UTF-8 characters into
// code page 437, escape sequences (arrows, function keys ...) into extended
// keys. An Esc on its own cannot be told from the start of a sequence until
// the terminal has been quiet for a moment; the device then calls flush().
#include <cstddef>
#include <cstdint>

namespace platform {

class TerminalKeySink {
 public:
  virtual ~TerminalKeySink() = default;
  virtual void character(std::uint8_t code) = 0;
  virtual void extended(std::uint8_t scan_code) = 0;
};

class TerminalKeyDecoder {
 public:
  void feed(std::uint8_t byte, TerminalKeySink& sink);
  // True while the bytes so far may still become a longer key.
  bool pending() const { return length_ > 0; }
  // No more bytes are coming for now: a lone Esc is the Esc key, and the
  // bytes of an unfinished sequence count as typed.
  void flush(TerminalKeySink& sink);

 private:
  void finish_sequence(TerminalKeySink& sink);
  void finish_utf8(TerminalKeySink& sink);

  static constexpr std::size_t max_length = 16;
  std::uint8_t bytes_[max_length] = {};
  std::size_t length_ = 0;
  std::size_t utf8_expected_ = 0;  // whole length of the UTF-8 sequence begun
};

}  // namespace platform
