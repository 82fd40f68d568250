#pragma once
// Turns the bytes a terminal sends into PC key codes: UTF-8 characters into
// code page 437, escape sequences (arrows, function keys ...) into extended
// keys, and the terminal's answers to queries (device attributes, graphics,
// sizes) into replies that are never keys. An Esc on its own cannot be told
// from the start of a sequence until the terminal has been quiet for a
// moment (patience()); the device then calls flush(). What can only be an
// answer (a control sequence begun, Esc _, Esc P, Esc ] ...) is never typed,
// however it is split, cut off or long: it is waited for longer, kept to a
// bounded length, and dropped when it stays unfinished.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

class TerminalKeySink {
 public:
  virtual ~TerminalKeySink() = default;
  virtual void character(std::uint8_t code) = 0;
  virtual void extended(std::uint8_t scan_code) = 0;
  // A terminal's answer, without its Esc and terminator: "[?62;4c" (device
  // attributes), "[4;480;640t" (size in pixels), "_Gi=31;OK" (kitty graphics).
  virtual void reply(std::string_view /*answer*/) {}
};

// A lone Esc is the Esc key after this much quiet.
inline constexpr std::chrono::milliseconds key_patience{40};
// An unfinished answer is waited for this long, from its last byte, before
// it is dropped: a split answer's parts come well within it even over a
// slow link, and keys typed after a cut-off one are taken again soon.
inline constexpr std::chrono::milliseconds answer_patience{500};

class TerminalKeyDecoder {
 public:
  void feed(std::uint8_t byte, TerminalKeySink& sink);
  // True while the bytes so far may still become a longer key or reply.
  bool pending() const { return state_ != State::ground; }
  // How long the terminal may be quiet before flush(): a key's sequence
  // comes in one piece, an answer may come in several over a slow link.
  // `answers_due`: the device has asked and not had every answer yet, so
  // even a lone Esc may be the start of one.
  std::chrono::milliseconds patience(bool answers_due) const;
  // No more bytes are coming for now: a lone Esc is the Esc key, the bytes
  // of an unfinished key or character count as typed, and an unfinished
  // control sequence or string (an answer cut off) is dropped.
  void flush(TerminalKeySink& sink);

 private:
  enum class State {
    ground,
    escape,            // after Esc
    control_sequence,  // Esc [ ...
    single_shift,      // Esc O ...
    control_string,    // Esc _ / Esc P / Esc ] ... up to the string terminator
    string_end,        // an Esc inside a control string
    utf8,
  };

  // A byte that starts nothing: the key it is.
  static void feed_plain(std::uint8_t byte, TerminalKeySink& sink);
  void keep(std::uint8_t byte);
  void finish_sequence(TerminalKeySink& sink);
  void finish_string(TerminalKeySink& sink);
  void finish_utf8(TerminalKeySink& sink);
  void abandon_string(std::uint8_t byte, TerminalKeySink& sink);
  void start_over() {
    state_ = State::ground;
    length_ = 0;
    overflowed_ = false;
  }

  // Long enough for any key and for the answers the device asks for; the
  // rest of a longer sequence or string is consumed unkept, and the whole
  // of it dropped.
  static constexpr std::size_t max_length = 128;
  State state_ = State::ground;
  std::uint8_t bytes_[max_length] = {};
  std::size_t length_ = 0;
  bool overflowed_ = false;
  std::size_t utf8_expected_ = 0;  // whole length of the UTF-8 sequence begun
};

}  // namespace platform
