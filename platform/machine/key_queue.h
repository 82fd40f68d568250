#pragma once
// Keys struck ahead, in order. Each entry is one code as read_key returns it:
// an extended key occupies two entries, 0 and then its scan code.
#include <cstddef>
#include <cstdint>

namespace platform {

class KeyQueue {
 public:
  static constexpr std::size_t capacity = 1u << 18;

  // False when the queue is full (the key is dropped).
  bool push(std::uint8_t code);
  bool push_extended(std::uint8_t scan_code);
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::uint8_t take();
  void clear() { head_ = count_ = 0; }
  // How many codes have ever been taken.
  std::uint64_t taken_total() const { return taken_total_; }

 private:
  std::uint8_t codes_[capacity] = {};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint64_t taken_total_ = 0;
};

}  // namespace platform
