#pragma once
// A text of at most 255 bytes (code page 437) in a fixed buffer, so that
// programs can hold and build texts without allocating.
#include <cstddef>
#include <cstdint>
#include <string_view>

class ShortString {
 public:
  static constexpr std::size_t capacity = 255;

  ShortString() = default;
  ShortString(std::string_view text) { assign(text); }

  void assign(std::string_view text) {
    length_ = 0;
    append(text);
  }
  // Appends as much of `text` as fits; the rest is cut.
  void append(std::string_view text) {
    for (char c : text) {
      if (length_ == capacity) return;
      chars_[length_++] = c;
    }
  }
  void push_back(char c) {
    if (length_ < capacity) chars_[length_++] = c;
  }
  void pop_back() {
    if (length_ > 0) --length_;
  }
  void clear() { length_ = 0; }
  void truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](std::size_t i) const { return chars_[i]; }
  char& operator[](std::size_t i) { return chars_[i]; }
  std::string_view view() const { return {chars_, length_}; }
  operator std::string_view() const { return view(); }

 private:
  std::uint8_t length_ = 0;
  char chars_[capacity] = {};
};
